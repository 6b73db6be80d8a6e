// libFuzzer target for the message a second instance hands over: any bytes are refused with a
// reason or read as a hand-over that encodes back to the same hand-over.
#include "app/SingleInstance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<HandOver> handOver = SingleInstance::Decode(message, &why);
    if (!handOver) {
        if (why.isEmpty())
            std::abort();
        return 0;
    }
    if (SingleInstance::Decode(SingleInstance::Encode(*handOver)) != handOver)
        std::abort();
    return 0;
}
