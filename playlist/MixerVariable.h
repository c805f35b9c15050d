#pragma once

#include <QtGlobal>
#include <optional>

// A variable of the mixer state that may not have been given a value yet. An unset variable
// counts as 0 in arithmetic and comparisons, but tells that it is unset.
class MixerVariable
{
public:
    MixerVariable() = default;

    bool isSet() const { return m_value.has_value(); }
    qint64 value() const { return m_value.value_or(0); }
    operator qint64() const { return value(); }

    MixerVariable &operator=(qint64 value)
    {
        m_value = value;
        return *this;
    }

private:
    std::optional<qint64> m_value;
};
