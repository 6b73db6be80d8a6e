#pragma once

#include <QDateTime>
#include <QLocale>

#include <functional>

namespace Platform {

// Where the insert commands get the time and the locale from; tests set their own.
class Clock {
public:
    using Source = std::function<QDateTime()>;

    Clock() = default;
    Clock(Source now, QLocale locale) : m_now(std::move(now)), m_locale(std::move(locale)) {}

    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    const QLocale& locale() const { return m_locale; }

private:
    Source m_now;
    QLocale m_locale;
};

} // namespace Platform
