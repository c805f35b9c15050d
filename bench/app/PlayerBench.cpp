// The costs of a tick and of the playlist commands, against the size of the playlist.
#include "Playlist.h"
#include "WindowRig.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A playing window whose list holds `entries` entries, deck 1 in the middle of a long track.
std::unique_ptr<WindowRig> playingRig(int entries)
{
    auto rig = std::make_unique<WindowRig>();
    // Shown, so the list view's own upkeep counts as it does on screen.
    rig->window().show();
    for (int i = 0; i < entries; ++i) {
        rig->add(QStringLiteral("track%1.mp3").arg(i), 600);
    }
    rig->pressPlay();
    rig->advance(100);
    return rig;
}

void tick(benchmark::State &state)
{
    // Built before the loop, so filling the list is not timed.
    auto rig = playingRig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig->tick();
        // Inside the timed part, so that work the tick leaves in the event queue counts towards
        // its cost.
        QApplication::processEvents();
    }
    state.SetLabel(std::to_string(state.range(0)) + " entries");
}
// The two sizes are there to be compared: a cost that does not depend on the list's length comes
// out about the same for both.
BENCHMARK(tick)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void addOneEntry(benchmark::State &state)
{
    auto rig = playingRig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig->dialog().answer(QStringLiteral("/music/more.mp3"));
        rig->pressAdd();
        QApplication::processEvents();
        state.PauseTiming();
        // Takes the last entry off again, untimed, so the list does not grow from one iteration to
        // the next.
        rig->window().playlist().remove(rig->window().playlist().count() - 1);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(addOneEntry)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void removeFromTheTop(benchmark::State &state)
{
    auto rig = playingRig(0);
    for (int i = 0; i < state.range(0); ++i) {
        rig->window().playlist().append(QStringLiteral("/music/track%1.mp3").arg(i));
    }
    for (auto _ : state) {
        rig->pressRemove();
        QApplication::processEvents();
        state.PauseTiming();
        // Makes up for the removed entry, so a long run cannot empty the list.
        rig->window().playlist().append(QStringLiteral("/music/again.mp3"));
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(removeFromTheTop)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void clearTheList(benchmark::State &state)
{
    auto rig = playingRig(0);
    for (auto _ : state) {
        // Clearing leaves nothing for the next iteration, so the list is filled anew each time
        // with the clock stopped.
        state.PauseTiming();
        for (int i = 0; i < state.range(0); ++i) {
            rig->window().playlist().append(QStringLiteral("/music/track%1.mp3").arg(i));
        }
        state.ResumeTiming();
        rig->pressClear();
    }
}
// The count is fixed because the untimed refill is the slow part: five iterations at the larger
// size already append 500000 entries.
BENCHMARK(clearTheList)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is made, which picks its platform then; the windows need no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
