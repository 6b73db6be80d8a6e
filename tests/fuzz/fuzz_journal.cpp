// libFuzzer target for the recovery journal reader: any bytes are refused with a reason or read
// as an entry that writes back to the same entry; the part it says it read gives that entry by
// itself, read whole.
#include "files/JournalFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    qsizetype readTo = -1;
    const std::optional<Journal::Entry> e = Journal::Decode(bytes, &error, &readTo);
    if (!e) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (readTo < 0 || readTo > bytes.size())
        std::abort();
    qsizetype again = -1;
    const std::optional<Journal::Entry> read = Journal::Decode(bytes.first(readTo), &error, &again);
    if (!read || again != readTo || read->text.toString() != e->text.toString() ||
        read->view != e->view)
        std::abort();
    const std::optional<Journal::Entry> back = Journal::Decode(Journal::Encode(*e), &error);
    if (!back || !back->sameDocument(*e) || back->text.toString() != e->text.toString() ||
        back->view != e->view)
        std::abort();
    return 0;
}
