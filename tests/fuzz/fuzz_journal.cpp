// libFuzzer target for the recovery journal reader: any bytes are refused with a reason or read
// as an entry that writes back to the same entry.
#include "files/JournalFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<Journal::Entry> e = Journal::Decode(bytes, &error);
    if (!e) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const std::optional<Journal::Entry> back = Journal::Decode(Journal::Encode(*e), &error);
    if (!back || !back->sameDocument(*e) || back->text.toString() != e->text.toString() ||
        back->view != e->view)
        std::abort();
    return 0;
}
