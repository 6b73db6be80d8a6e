// libFuzzer target for the cipher transforms: the first byte gives the key length, the rest
// is key then text. Enciphering must decipher back; deciphering anything must not misbehave.
#include "cipher/KeyCipher.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t keyLen = 1 + data[0] % 16;
    if (size < 1 + keyLen)
        return 0;
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLen);
    const std::string text(reinterpret_cast<const char*>(data + 1 + keyLen), size - 1 - keyLen);

    if (KeyCipher::DecryptHex(KeyCipher::EncryptHex(text, key), key) != text)
        std::abort();
    if (KeyCipher::DecryptBinary(KeyCipher::EncryptBinary(text, key), key) != text)
        std::abort();
    if (KeyCipher::DecryptHex(text, key).size() != (text.size() + 1) / 2)
        std::abort();
    if (KeyCipher::DecryptBinary(text, key).size() != (text.size() + 7) / 8)
        std::abort();
    return 0;
}
