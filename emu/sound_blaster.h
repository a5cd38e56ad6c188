// The Sound Blaster: its DSP (reset, identification, status bits) and its
// YM3812 (OPL2) FM chip with both timers, at one of the base ports
// 210h..260h, plus the fault knobs the detection tests need. The OPL2 keeps
// a log of every register write with its emulated time; that log becomes
// the --opl-log text and, through Nuked OPL, the --wav file.
//
// Emulated time is in nanoseconds. Ports are relative to the card's base
// in SbDsp and Opl2; SoundBlaster maps absolute ports onto them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pcemu {

// ---- DSP -----------------------------------------------------------------------

enum : uint16_t {
    DSP_RESET = 0x6,        // write: 1 starts the reset pulse, 0 ends it
    DSP_READ_DATA = 0xA,    // read
    DSP_WRITE = 0xC,        // write: command or data; read: bit 7 = busy
    DSP_READ_STATUS = 0xE,  // read: bit 7 = a byte waits at DSP_READ_DATA
};

struct SbDspConfig {
    uint32_t ready_polls = 16;            // read-status polls after a reset before AAh waits
    std::optional<uint8_t> id_answer;     // E0h answers this instead of the complement
    uint32_t write_busy_polls = 1;        // write-status polls that show busy after each byte
};

class SbDsp {
public:
    explicit SbDsp(const SbDspConfig& config = {}) : config_(config) {}

    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);

    struct State {
        bool in_reset = false;
        unsigned resets = 0;             // completed reset pulses (1 then 0)
        std::vector<uint8_t> received;   // every byte written to DSP_WRITE
        std::vector<uint8_t> sent;       // every byte read from DSP_READ_DATA
        std::deque<uint8_t> waiting;     // bytes not read yet
    };
    const State& state() const { return state_; }

private:
    SbDspConfig config_;
    State state_;
    std::optional<uint32_t> polls_to_ready_;  // counting down after a reset
    uint32_t busy_polls_ = 0;
    bool awaiting_id_byte_ = false;
    uint8_t last_read_ = 0xFF;
};

// ---- OPL2 -------------------------------------------------------------------------

enum : uint16_t {
    OPL_INDEX = 0x8,  // write: register number; read: status
    OPL_DATA = 0x9,   // write: register value
};

enum : uint8_t {
    OPL_STATUS_IRQ = 0x80,
    OPL_STATUS_T1 = 0x40,
    OPL_STATUS_T2 = 0x20,
};

struct OplWrite {
    uint64_t time_ns;
    uint8_t reg, value;
};

struct Opl2Config {
    uint8_t status_low_bits = 0x06;    // what a YM3812 shows in status bits 4-0
    std::optional<uint8_t> stuck_status;  // every status read answers this
};

class Opl2 {
public:
    explicit Opl2(const Opl2Config& config = {}) : config_(config) {}

    uint8_t read_status(uint64_t now);
    void write_index(uint8_t reg) { index_ = reg; }
    void write_data(uint8_t value, uint64_t now);

    struct Timer {
        bool started = false;
        uint64_t next_overflow_ns = 0;
    };
    const std::array<uint8_t, 256>& registers() const { return regs_; }
    const std::vector<OplWrite>& log() const { return log_; }
    const Timer& timer(int n) const { return timers_[n - 1]; }  // 1 or 2
    uint8_t flags() const { return flags_; }  // T1 and T2 flags as latched so far

private:
    void advance(uint64_t now);
    void write_timer_control(uint8_t value, uint64_t now);

    Opl2Config config_;
    std::array<uint8_t, 256> regs_{};
    std::vector<OplWrite> log_;
    Timer timers_[2];
    uint8_t index_ = 0;
    uint8_t flags_ = 0;
};

// ---- The card ---------------------------------------------------------------------

enum : uint16_t { ADLIB_PORT = 0x388 };

struct SoundBlasterConfig {
    std::optional<uint16_t> base;          // empty: no card at all
    bool dsp = true;                       // false: FM chip only
    bool fm = true;                        // false: DSP only
    SbDspConfig dsp_config;
    Opl2Config fm_config;
};

// Parses "--sb" values: a hex port ("240", "240h", "0x240") or "none".
std::optional<SoundBlasterConfig> parse_sb_option(const std::string& text);

class SoundBlaster {
public:
    explicit SoundBlaster(const SoundBlasterConfig& config);

    bool claims(uint16_t port) const;  // the ports this card answers
    uint8_t in(uint16_t port, uint64_t now);
    void out(uint16_t port, uint8_t value, uint64_t now);

    const SbDsp* dsp() const { return dsp_ ? &*dsp_ : nullptr; }
    const Opl2* opl() const { return opl_ ? &*opl_ : nullptr; }

private:
    bool is_dsp_port(uint16_t port) const;
    bool is_opl_port(uint16_t port) const;

    SoundBlasterConfig config_;
    std::optional<SbDsp> dsp_;
    std::optional<Opl2> opl_;
};

// ---- Outputs of the OPL log ------------------------------------------------------

// One line a write: emulated seconds with 6 decimals, register, value (hex).
bool write_opl_log(const std::string& path, const std::vector<OplWrite>& log);

// The writes played through Nuked OPL at 44.1 kHz, 16-bit mono, from time 0
// until end_ns.
bool write_opl_wav(const std::string& path, const std::vector<OplWrite>& log, uint64_t end_ns);

}  // namespace pcemu
