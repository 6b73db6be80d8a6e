/*
 * Computes a seeded 64-bit XXH3 hash, in pieces through add() and value() or at once through of();
 * the same bytes and seed give the same value either way.
 */
#include "files/CheckValue.h"

#include <xxhash.h>

struct CheckValue::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

CheckValue::CheckValue(quint64 seed) : m_state(std::make_unique<State>()) {
    XXH3_64bits_reset_withSeed(m_state->xxh, seed);
}
CheckValue::~CheckValue() = default;
// The moved-from object is left without a State, so add() and value() must not follow.
CheckValue::CheckValue(CheckValue&&) noexcept = default;
CheckValue& CheckValue::operator=(CheckValue&&) noexcept = default;

void CheckValue::add(QByteArrayView bytes) {
    XXH3_64bits_update(m_state->xxh, bytes.data(), size_t(bytes.size()));
}

quint64 CheckValue::value() const {
    return XXH3_64bits_digest(m_state->xxh);
}

quint64 CheckValue::of(QByteArrayView bytes, quint64 seed) {
    return XXH3_64bits_withSeed(bytes.data(), size_t(bytes.size()), seed);
}
