// The Sound Blaster card: its DSP and its OPL2 at base+6..base+0Eh and
// base+8/base+9, the OPL2 also at the AdLib ports 388h/389h. A port of the
// card with nothing behind it is left to the bus.
#include "sound_blaster.h"

#include <cstdlib>

namespace pcemu {

std::optional<SoundBlasterConfig> parse_sb_option(const std::string& text)
{
    SoundBlasterConfig config;
    if (text == "none") {
        config.base.reset();
        return config;
    }
    std::string digits = text;
    if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H'))
        digits.pop_back();
    char* end = nullptr;
    const unsigned long port = std::strtoul(digits.c_str(), &end, 16);
    if (digits.empty() || *end || port > 0xFFF0)
        return std::nullopt;
    config.base = uint16_t(port);
    return config;
}

SoundBlaster::SoundBlaster(const SoundBlasterConfig& config) : config_(config)
{
    if (!config_.base)
        return;
    if (config_.dsp)
        dsp_.emplace(config_.dsp_config);
    if (config_.fm)
        opl_.emplace(config_.fm_config);
}

bool SoundBlaster::is_dsp_port(uint16_t port) const
{
    if (!dsp_)
        return false;
    const uint16_t offset = uint16_t(port - *config_.base);
    return offset == DSP_RESET || offset == DSP_READ_DATA || offset == DSP_WRITE ||
           offset == DSP_READ_STATUS;
}

bool SoundBlaster::is_opl_port(uint16_t port) const
{
    if (!opl_)
        return false;
    return port == *config_.base + OPL_INDEX || port == *config_.base + OPL_DATA ||
           port == ADLIB_PORT || port == ADLIB_PORT + 1;
}

bool SoundBlaster::claims(uint16_t port) const { return is_dsp_port(port) || is_opl_port(port); }

uint8_t SoundBlaster::in(uint16_t port, uint64_t now)
{
    if (is_dsp_port(port))
        return dsp_->read(uint16_t(port - *config_.base));
    if (is_opl_port(port) && (port == *config_.base + OPL_INDEX || port == ADLIB_PORT))
        return opl_->read_status(now);
    return 0xFF;  // the OPL2 data port reads nothing
}

void SoundBlaster::out(uint16_t port, uint8_t value, uint64_t now)
{
    if (is_dsp_port(port))
        dsp_->write(uint16_t(port - *config_.base), value);
    else if (!is_opl_port(port))
        return;
    else if (port == *config_.base + OPL_INDEX || port == ADLIB_PORT)
        opl_->write_index(value);
    else
        opl_->write_data(value, now);
}

}  // namespace pcemu
