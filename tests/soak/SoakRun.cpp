/*
 * Plays random users against fresh sessions until the event budget is spent or a rule breaks, then
 * shrinks the failing events and turns them into a readable report. One generator, started from
 * the run's seed, deals out an episode's seed, length and locale, so the same seed repeats the run
 * as long as the window is deterministic. Shrinking works through replay, which needs just the
 * events and the locale to build a failure again.
 */
#include "SoakRun.h"

#include "DeltaDebugging.h"
#include "RandomUser.h"

namespace {

constexpr int kShortestEpisode = 50;
constexpr int kLongestEpisode = 1500;
constexpr int kMaxReplays = 4000;
constexpr long long kProgressEvery = 200000;

} // namespace

ReplayResult replay(const EventList &events, const QByteArray &numberLocale)
{
    ReplayResult result;
    SoakSession session(numberLocale);
    for (size_t i = 0; i < events.size(); ++i) {
        SoakEvent applied;
        result.violation = session.apply(events[i], &applied);
        // Stored before the violation is tested, so the event that broke the rule is the last one
        // in the list.
        result.applied.push_back(applied);
        if (result.violation) {
            result.at = i;
            return result;
        }
    }
    return result;
}

// The caller must pass a result that holds a violation, because it is dereferenced here without a
// test.
QString failureReport(const QString &origin, const QByteArray &numberLocale,
    const ReplayResult &minimal, size_t originalLength, int replays)
{
    QString report = QStringLiteral("broken rule: %1\n%2\n")
                         .arg(minimal.violation->check, minimal.violation->detail);
    report += QStringLiteral("%1, window made under LC_ALL=%2\n")
                  .arg(origin, QString::fromLatin1(numberLocale));
    report += QStringLiteral("shortest event list that shows it (%1 of %2 events, %3 replays):\n")
                  .arg(minimal.applied.size())
                  .arg(originalLength)
                  .arg(replays);
    for (size_t i = 0; i < minimal.applied.size(); ++i) {
        report += QStringLiteral("  %1. %2\n").arg(i + 1).arg(describe(minimal.applied[i]));
    }
    return report;
}

SoakOutcome runSoak(
    quint64 seed, long long events, const std::function<void(const SoakStats &)> &progress)
{
    SoakOutcome outcome;
    SoakRandom episodes(seed);
    long long nextProgress = kProgressEvery;
    while (outcome.stats.events < events) {
        // Seed, length and locale come from one generator in this order, so adding or moving a
        // draw changes what an old seed replays.
        const quint64 episodeSeed = episodes.next();
        // The remaining budget can cut the last episode below kShortestEpisode: with 20 events
        // left the length is 20.
        const long long length = std::min<long long>(events - outcome.stats.events,
            kShortestEpisode + episodes.below(kLongestEpisode - kShortestEpisode + 1));
        const QByteArray locale = episodes.chance(0.25) ? "de_DE.UTF-8" : "C.UTF-8";
        ++outcome.episodes;

        SoakSession session(locale);
        RandomUser user(episodeSeed);
        EventList played;
        std::optional<Violation> violation;
        for (long long i = 0; i < length && !violation; ++i) {
            played.push_back(user.next(session));
            violation = session.apply(played.back());
        }
        outcome.stats += session.stats();
        // Tested between episodes, so a report can come up to one episode late.
        if (progress && outcome.stats.events >= nextProgress) {
            progress(outcome.stats);
            nextProgress += kProgressEvery;
        }
        if (!violation) {
            continue;
        }

        const QString check = violation->check;
        const std::function<std::optional<size_t>(const EventList &)> fails
            = [&](const EventList &candidate) -> std::optional<size_t> {
            const ReplayResult r = replay(candidate, locale);
            // Asking for the same rule keeps the shrinking from drifting to a different fault.
            if (r.violation && r.violation->check == check) {
                return r.at;
            }
            return std::nullopt;
        };
        int replays = 0;
        const EventList shortest = shortestFailing(played, fails, kMaxReplays, &replays);
        // Replayed once more because the report needs the violation and the events as applied, not
        // just the list.
        ReplayResult minimal = replay(shortest, locale);
        if (!minimal.violation) {
            // Cannot happen with a deterministic window; report the whole episode rather than
            // nothing.
            minimal = replay(played, locale);
        }
        const QString origin = QStringLiteral("seed %1, episode %2 (episode seed %3)")
                                   .arg(seed)
                                   .arg(outcome.episodes)
                                   .arg(episodeSeed);
        outcome.failure = failureReport(origin, locale, minimal, played.size(), replays);
        return outcome;
    }
    return outcome;
}
