#pragma once

#include "VolumeComponent.h"

#include <QStringList>

// A volume component that remembers every level it was given.
class RecordingVolume : public VolumeComponent
{
public:
    void SetLevel(const QString &level) override { m_levels << level; }
    const QStringList &levels() const { return m_levels; }

private:
    QStringList m_levels;
};
