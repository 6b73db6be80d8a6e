#include "files/Iconv.h"

#include <cerrno>
#include <iconv.h>

namespace Iconv {
namespace {

// The editor's characters as iconv takes them: UTF-16 in the machine's byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr char Unicode[] = "UTF-16LE";
#else
constexpr char Unicode[] = "UTF-16BE";
#endif

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != iconv_t(-1); }
    // Forgets what is held from the input before.
    void reset() { ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts all of [in, in + n) into `out`, which grows as needed; gives the offset of the
    // first input byte that could not be converted, or -1.
    qsizetype run(const char* in, size_t n, QByteArray& out, size_t reserve) {
        out.resize(qsizetype(reserve));
        char* src = const_cast<char*>(in);
        size_t left = n;
        size_t used = 0;
        bool flushing = false; // a last call without input ends a pending shift state
        for (;;) {
            char* dst = out.data() + used;
            size_t room = size_t(out.size()) - used;
            const size_t r = flushing ? ::iconv(m_cd, nullptr, nullptr, &dst, &room)
                                      : ::iconv(m_cd, &src, &left, &dst, &room);
            used = size_t(dst - out.data());
            if (r != size_t(-1)) {
                if (flushing)
                    break;
                flushing = true;
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            return qsizetype(src - in); // EILSEQ, or EINVAL: a sequence cut off at the end
        }
        out.truncate(qsizetype(used));
        return -1;
    }

private:
    iconv_t m_cd;
};

} // namespace

Decoded Decode(QByteArrayView bytes, const char* encoding) {
    Decoded d;
    Converter c(Unicode, encoding);
    if (!c.ok())
        return d;
    QByteArray out;
    // Most encodings give at most one character per byte.
    const qsizetype bad =
        c.run(bytes.data(), size_t(bytes.size()), out, size_t(bytes.size()) * 2 + 16);
    if (bad >= 0) {
        d.badOffset = bad;
        return d;
    }
    d.text = QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
    d.ok = true;
    return d;
}

std::optional<QByteArray> Encode(QStringView text, const char* encoding, qsizetype* badIndex) {
    Converter c(encoding, Unicode);
    if (!c.ok())
        return std::nullopt;
    QByteArray out;
    const qsizetype bad = c.run(reinterpret_cast<const char*>(text.utf16()),
                                size_t(text.size()) * 2, out, size_t(text.size()) * 2 + 16);
    if (bad >= 0) {
        if (badIndex)
            *badIndex = bad / 2;
        return std::nullopt;
    }
    return out;
}

std::optional<std::array<char16_t, 256>> EachByte(const char* encoding) {
    Converter c(Unicode, encoding);
    if (!c.ok())
        return std::nullopt;
    std::array<char16_t, 256> chars;
    chars.fill(Undefined);
    QByteArray out;
    for (int b = 0; b < 256; ++b) {
        c.reset();
        const char in = char(b);
        // A decoder that combines holds the byte back until it is told that nothing follows.
        if (c.run(&in, 1, out, 8) < 0 && out.size() == 2)
            chars[size_t(b)] = *reinterpret_cast<const char16_t*>(out.constData());
    }
    return chars;
}

} // namespace Iconv
