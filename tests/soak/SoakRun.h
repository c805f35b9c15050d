#pragma once

#include "SoakEvent.h"
#include "SoakSession.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

struct SoakOutcome
{
    SoakStats stats;
    long long episodes = 0;
    // The report of the first fault found: seed, rule, and the shortest event list that shows it.
    std::optional<QString> failure;
};

// Runs `events` random user events from `seed`, in episodes of a few hundred events, each on a
// fresh window. Stops at the first broken rule, shortens the failing episode's events by delta
// debugging and reports them. `progress` is told the figures now and then.
SoakOutcome runSoak(
    quint64 seed, long long events, const std::function<void(const SoakStats &)> &progress = {});

// Replays events on a fresh window created under `numberLocale`; the first broken rule, with the
// index of the event after which it broke.
struct ReplayResult
{
    std::optional<Violation> violation;
    size_t at = 0;
    EventList applied;
};
ReplayResult replay(const EventList &events, const QByteArray &numberLocale);

// Writes a failing event list as a report a person can follow step by step.
QString failureReport(const QString &origin, const QByteArray &numberLocale,
    const ReplayResult &minimal, size_t originalLength, int replays);
