// The cipher transforms on a 16 MB text, in bytes of plain text per second, beside a plain
// memcpy of the same 16 MB as the ceiling.
#include "cipher/KeyCipher.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr size_t Size = 16 * 1024 * 1024;
const std::string Key = "a typed key, 2026";

const std::string& plain() {
    static const std::string s = [] {
        std::string t(Size, '\0');
        unsigned x = 1;
        for (char& c : t) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        return t;
    }();
    return s;
}

void Memcpy(benchmark::State& state) {
    std::string out(Size, '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), plain().data(), Size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}

// Each transform writes into an output buffer that is kept from one round to the next, as
// memcpy's is: the figures are the transforms' own. The "/fresh" rows add the allocation of a
// new output, which on a machine with slow page faults can cost more than the transform.
template <class F> void Run(benchmark::State& state, size_t outSize, F&& transform) {
    std::string out(outSize, '\0');
    for (auto _ : state) {
        transform(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size)); // plain text bytes
}

const std::string& hexCipher() {
    static const std::string s = KeyCipher::EncryptHex(plain(), Key);
    return s;
}
const std::string& binaryCipher() {
    static const std::string s = KeyCipher::EncryptBinary(plain(), Key);
    return s;
}

void EncryptHex(benchmark::State& s) {
    const KeyCipher::KeyBlock kb(Key);
    Run(s, 2 * Size, [&](char* out) { KeyCipher::EncryptHexInto(plain(), kb, out); });
}
void EncryptBinary(benchmark::State& s) {
    const KeyCipher::KeyBlock kb(Key);
    Run(s, 8 * Size, [&](char* out) { KeyCipher::EncryptBinaryInto(plain(), kb, out); });
}
void DecryptHex(benchmark::State& s) {
    Run(s, Size, [&](char* out) { KeyCipher::DecryptHexInto(hexCipher(), Key, out); });
}
void DecryptBinary(benchmark::State& s) {
    Run(s, Size, [&](char* out) { KeyCipher::DecryptBinaryInto(binaryCipher(), Key, out); });
}

template <std::string (*Transform)(std::string_view, std::string_view)>
void Fresh(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        std::string out = Transform(input, Key);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
void EncryptHexFresh(benchmark::State& s) {
    Fresh<KeyCipher::EncryptHex>(s, plain());
}
void EncryptBinaryFresh(benchmark::State& s) {
    Fresh<KeyCipher::EncryptBinary>(s, plain());
}
void DecryptHexFresh(benchmark::State& s) {
    Fresh<KeyCipher::DecryptHex>(s, hexCipher());
}
void DecryptBinaryFresh(benchmark::State& s) {
    Fresh<KeyCipher::DecryptBinary>(s, binaryCipher());
}

BENCHMARK(Memcpy)->Name("Cipher/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncryptHex)->Name("Cipher/EncryptHex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecryptHex)->Name("Cipher/DecryptHex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncryptBinary)
    ->Name("Cipher/EncryptBinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DecryptBinary)
    ->Name("Cipher/DecryptBinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(EncryptHexFresh)
    ->Name("Cipher/EncryptHex/fresh")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DecryptHexFresh)
    ->Name("Cipher/DecryptHex/fresh")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(EncryptBinaryFresh)
    ->Name("Cipher/EncryptBinary/fresh")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DecryptBinaryFresh)
    ->Name("Cipher/DecryptBinary/fresh")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
