// The adapter models by name. A new model adds its maker here.
#include "adapter.h"

namespace pcemu {

std::unique_ptr<Adapter> make_vga_adapter();
std::unique_ptr<Adapter> make_vesa_adapter();

namespace {

struct Model {
    const char* name;
    std::unique_ptr<Adapter> (*make)();
};

const Model models[] = {
    {"vga", make_vga_adapter},
    {"vesa", make_vesa_adapter},
};

}  // namespace

std::unique_ptr<Adapter> make_adapter(const std::string& name)
{
    for (const Model& model : models)
        if (name == model.name)
            return model.make();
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
