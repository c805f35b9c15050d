#pragma once

#include "FaderRange.h"

#include <QString>

class Deck;
class QSlider;
class VolumeComponent;

// The deck's Volume for a fader value: one decibel a step, 40 dB down at the bottom.
constexpr int deckVolumeForFader(int value)
{
    return (value - kFaderTop) * 100;
}

// Makes every change of the fader's value set the deck's Volume before the write returns. A fader
// is a QSlider over the fader range: it already holds a written value to its range and signals a
// change inside the write, so binding it is all a fader needs.
void bindFaderToDeck(QSlider &fader, Deck &deck);

// The master level for a value of the master slider (0..10), as its shortest decimal text.
inline constexpr int kMasterLevelStep = 6500;
QString masterLevelText(int sliderValue);

// Hands the master slider's level to the volume component.
void applyMasterLevel(const QSlider &masterSlider, VolumeComponent &volume);

// Applies the master level on every move the user makes with the mouse or the keyboard; a value
// written by the program applies nothing by itself.
void bindMasterSlider(QSlider &masterSlider, VolumeComponent &volume);
