// Sound Blaster DSP: the reset handshake, the E0h identification command
// and the two status bits a program polls.
//
// A reset is a 1 then a 0 written to DSP_RESET. The DSP then needs a while
// before it puts AAh in its output; here that while is counted in polls of
// the read status, the only thing a program can do meanwhile.
#include "sound_blaster.h"

namespace pcemu {

enum : uint8_t {
    DSP_READY = 0xAA,
    DSP_IDENTIFY = 0xE0,  // the next byte comes back complemented
    STATUS_SET = 0xFF,
    STATUS_CLEAR = 0x7F,
};

uint8_t SbDsp::read(uint16_t offset)
{
    switch (offset) {
    case DSP_READ_STATUS:
        if (polls_to_ready_) {
            if (*polls_to_ready_ == 0) {
                state_.waiting.push_back(DSP_READY);
                polls_to_ready_.reset();
            } else {
                --*polls_to_ready_;
            }
        }
        return state_.waiting.empty() ? STATUS_CLEAR : STATUS_SET;
    case DSP_READ_DATA:
        // With nothing waiting the data latch still holds the last byte.
        if (!state_.waiting.empty()) {
            last_read_ = state_.waiting.front();
            state_.waiting.pop_front();
            state_.sent.push_back(last_read_);
        }
        return last_read_;
    case DSP_WRITE:
        if (busy_polls_) {
            --busy_polls_;
            return STATUS_SET;
        }
        return STATUS_CLEAR;
    default:
        return 0xFF;
    }
}

void SbDsp::write(uint16_t offset, uint8_t value)
{
    switch (offset) {
    case DSP_RESET:
        if (value & 1) {
            state_.in_reset = true;
            state_.waiting.clear();
            polls_to_ready_.reset();
            awaiting_id_byte_ = false;
        } else if (state_.in_reset) {
            state_.in_reset = false;
            ++state_.resets;
            polls_to_ready_ = config_.ready_polls;
        }
        break;
    case DSP_WRITE:
        state_.received.push_back(value);
        busy_polls_ = config_.write_busy_polls;
        if (awaiting_id_byte_) {
            awaiting_id_byte_ = false;
            state_.waiting.push_back(config_.id_answer.value_or(uint8_t(~value)));
        } else {
            awaiting_id_byte_ = value == DSP_IDENTIFY;
        }
        break;
    }
}

}  // namespace pcemu
