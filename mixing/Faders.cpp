#include "Faders.h"

#include "Deck.h"
#include "VolumeComponent.h"

#include <QSlider>

static_assert(deckVolumeForFader(kFaderBottom) == kMinDeckVolume
        && deckVolumeForFader(kFaderTop) == kMaxDeckVolume,
    "the fader's travel is the deck's whole Volume range");

void bindFaderToDeck(QSlider &fader, Deck &deck)
{
    QObject::connect(&fader, &QSlider::valueChanged, &fader,
        [&deck](int value) { deck.setVolume(deckVolumeForFader(value)); });
}

QString masterLevelText(int sliderValue)
{
    return QString::number(sliderValue * kMasterLevelStep);
}

namespace {
void applyLevelOf(int sliderValue, VolumeComponent &volume)
{
    volume.SetLevel(masterLevelText(sliderValue));
}
} // namespace

void applyMasterLevel(const QSlider &masterSlider, VolumeComponent &volume)
{
    applyLevelOf(masterSlider.value(), volume);
}

void bindMasterSlider(QSlider &masterSlider, VolumeComponent &volume)
{
    // Every user move (arrow and page keys, clicks on the groove, dragging) is a slider action;
    // a program's setValue() is not. The action is signalled just before the new position becomes
    // the value, so the level is taken from the position.
    QObject::connect(&masterSlider, &QSlider::actionTriggered, &masterSlider,
        [&masterSlider, &volume](int) { applyLevelOf(masterSlider.sliderPosition(), volume); });
}
