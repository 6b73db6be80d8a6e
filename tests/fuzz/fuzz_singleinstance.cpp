// libFuzzer target for the message a second instance hands over: any bytes are refused with a
// reason or read as requests that encode back to the same requests.
#include "app/SingleInstance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<FileRequests> requests = SingleInstance::Decode(message, &why);
    if (!requests) {
        if (why.isEmpty())
            std::abort();
        return 0;
    }
    if (SingleInstance::Decode(SingleInstance::Encode(*requests)) != requests)
        std::abort();
    return 0;
}
