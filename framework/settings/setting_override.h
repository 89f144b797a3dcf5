#pragma once

// A boolean setting forced for a scope and restored in every case, also when
// the scope ends by an exception. Nothing happens while no settings are loaded.

#include "framework/settings/config.h"

class TSettingOverride
{
public:
    TSettingOverride(bool (TVelmarodConfig::*get)() const, void (TVelmarodConfig::*set)(bool), bool value)
        : m_config(GetConfig())
        , m_set(set)
    {
        if (!m_config)
            return;
        m_saved = (m_config->*get)();
        (m_config->*set)(value);
    }
    ~TSettingOverride()
    {
        if (m_config)
            (m_config->*m_set)(m_saved);
    }
    TSettingOverride(const TSettingOverride &) = delete;
    TSettingOverride &operator=(const TSettingOverride &) = delete;

private:
    TVelmarodConfig *m_config;
    void (TVelmarodConfig::*m_set)(bool);
    bool m_saved = false;
};
