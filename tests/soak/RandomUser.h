#pragma once

#include "SoakEvent.h"

#include <QtGlobal>
#include <random>
#include <vector>

class SoakSession;

// Random numbers from a seed, the same sequence with any standard library: only the engine's
// raw output is used, never a library's distributions.
class SoakRandom
{
public:
    explicit SoakRandom(quint64 seed)
        : m_engine(seed)
    { }

    quint64 next() { return m_engine(); }
    // In [0, 1).
    double unit() { return double(m_engine() >> 11) * 0x1p-53; }
    // In [0, n), for n > 0.
    int below(int n) { return int(m_engine() % quint64(n)); }
    double between(double low, double high) { return low + (high - low) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    std::mt19937_64 m_engine;
};

// A restless user who clicks, types and waits at random. It looks at the window as it stands, so
// that its clicks land on rows that exist and its waits go to where tracks end and fades begin;
// what it chose is written down as an event, to be replayed.
class RandomUser
{
public:
    explicit RandomUser(quint64 seed);

    SoakEvent next(SoakSession &session);

private:
    struct Added
    {
        QString name;
        double seconds; // 0: no deck can play it
    };

    SoakEvent timeEvent(int kind);
    SoakEvent buttonEvent(Action action);
    SoakEvent addEvent(int kind);
    SoakEvent selectEvent(SoakSession &session);
    SoakEvent typeEvent();
    SoakEvent stepEvent();
    SoakEvent masterKeyEvent();

    QString newName();
    double trackSeconds();
    QString lengthText();

    SoakRandom m_random;
    int m_names = 0;
    std::vector<Added> m_added;
};
