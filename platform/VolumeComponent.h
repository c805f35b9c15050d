#pragma once

#include <QString>

// Takes the master level of the program's own output.
// Called on the GUI thread only.
class VolumeComponent
{
public:
    virtual ~VolumeComponent() = default;

    // `level` is a decimal number on a scale whose full value is volmax(); larger is louder.
    virtual void SetLevel(const QString &level) = 0;

    int volmax() const { return m_volmax; }

private:
    int m_volmax = 65535;
};
