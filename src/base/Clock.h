#pragma once
// The time as the core sees it; tests give a fixed clock.

#include <QDateTime>

#include <chrono>
#include <thread>

namespace velora {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
    // A pause of the program (the pace of the URSSAF calls): a fixed clock moves instead of sleeping.
    virtual void attendre(qint64 ms) const { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void attendre(qint64 ms) const override { m_at = m_at.addMSecs(ms); }
    void set(const QDateTime &at) { m_at = at; }
    void advanceDays(int days) { m_at = m_at.addDays(days); }
    void advanceMonths(int months) { m_at = m_at.addMonths(months); }
    void advanceSecs(qint64 secs) { m_at = m_at.addSecs(secs); }

private:
    mutable QDateTime m_at;
};

} // namespace velora
