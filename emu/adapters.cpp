// The adapter models by name. A new model adds its maker here.
#include <cstdlib>

#include "adapter.h"

namespace pcemu {

// Each maker is defined in its model's own file, where the class itself stays hidden in an unnamed
// namespace.
std::unique_ptr<Adapter> make_vga_adapter();
std::unique_ptr<Adapter> make_vesa_adapter();
std::unique_ptr<Adapter> make_paradise_adapter();
std::unique_ptr<Adapter> make_trident_adapter();
std::unique_ptr<Adapter> make_et3000_adapter();
std::unique_ptr<Adapter> make_et4000_adapter();

namespace {

struct Model {
    const char* name;
    std::unique_ptr<Adapter> (*make)();
};

const Model models[] = {
    {"vga", make_vga_adapter},
    {"vesa", make_vesa_adapter},
    {"paradise", make_paradise_adapter},
    {"trident", make_trident_adapter},
    {"et3000", make_et3000_adapter},
    {"et4000", make_et4000_adapter},
};

}  // namespace

bool knob_value(const std::string& knob, const std::string& key, uint32_t& value)
{
    // At least one character must follow the '=': strtoul would turn the nothing in "memory=" into
    // a valid 0.
    if (knob.size() <= key.size() + 1 || knob.compare(0, key.size(), key) != 0 || knob[key.size()] != '=')
        return false;
    char* end = nullptr;
    value = uint32_t(std::strtoul(knob.c_str() + key.size() + 1, &end, 16));
    // Trailing characters that are not hex, as in "memory=1x", fail the knob, but value has been
    // overwritten by then.
    return *end == 0;
}

std::unique_ptr<Adapter> make_adapter(const std::string& name)
{
    const size_t plus = name.find('+');
    // Without a '+', plus is npos: substr takes the whole name and the knob loop never runs.
    const std::string model_name = name.substr(0, plus);
    for (const Model& model : models) {
        if (model_name != model.name)
            continue;
        std::unique_ptr<Adapter> adapter = model.make();
        // In "paradise+memory=1+fixed-window" at is 8 and next 17, so the first knob is the 8
        // characters from 9. One refused knob, an empty one included, discards the adapter.
        for (size_t at = plus; at != std::string::npos;) {
            const size_t next = name.find('+', at + 1);
            if (!adapter->set_knob(name.substr(at + 1, next == std::string::npos ? next : next - at - 1)))
                return nullptr;
            at = next;
        }
        return adapter;
    }
    return nullptr;
}

std::vector<std::string> adapter_names()
{
    std::vector<std::string> names;
    for (const Model& model : models)
        names.push_back(model.name);
    return names;
}

}  // namespace pcemu
