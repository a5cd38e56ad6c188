// The I/O bus: devices answer ports, one device a port. The bus is 8 bits
// wide as the ISA bus is for these cards: a 16-bit access reaches port and
// port + 1 as two byte accesses, low byte first (that is how one OUTW to
// 3C4h sets a sequencer index and its data). A port with no device reads
// FFh and ignores writes.
#pragma once

#include <cstdint>
#include <vector>

namespace pcemu {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
};

class Bus {
public:
    Bus() : ports_(65536, nullptr) {}

    // Routes ports first .. first + count - 1 to the device (the last
    // attach of a port wins).
    void attach(uint16_t first, uint16_t count, PortDevice* device)
    {
        for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p)
            ports_[p] = device;
    }

    uint8_t in8(uint16_t port)
    {
        PortDevice* d = ports_[port];
        return d ? d->in(port) : 0xFF;
    }
    void out8(uint16_t port, uint8_t value)
    {
        if (PortDevice* d = ports_[port])
            d->out(port, value);
    }

private:
    std::vector<PortDevice*> ports_;
};

}  // namespace pcemu
