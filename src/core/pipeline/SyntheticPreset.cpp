// The built-in drawings' names, titles and symbols: what the command line, the remote interfaces and
// the menus read of a preset without drawing it (SyntheticDrawing.cpp draws them).
#include "core/model/Localization.h"
#include "core/pipeline/SyntheticDrawing.h"

namespace ostrel {

std::string_view rawValue(SyntheticPreset preset) noexcept {
    switch (preset) {
        case SyntheticPreset::portrait:
            return "portrait";
        case SyntheticPreset::stageArch:
            return "stage";
        case SyntheticPreset::hatching:
            return "hatching";
        case SyntheticPreset::rosette:
            return "rosette";
    }
    return "portrait";
}

std::optional<SyntheticPreset> syntheticPresetFromRaw(std::string_view text) noexcept {
    return enumFromRaw<SyntheticPreset>(text);
}

std::string label(SyntheticPreset preset) {
    switch (preset) {
        case SyntheticPreset::portrait:
            return L("Portrait & drapés au trait", "Line-Art Portrait & Drapery");
        case SyntheticPreset::stageArch:
            return L("Scénographie & perspective", "Stage Scenography & Perspective");
        case SyntheticPreset::hatching:
            return L("Plumes variables & hachures", "Variable Pens & Cross-Hatching");
        case SyntheticPreset::rosette:
            return L("Rosace guillochée AxiDraw", "AxiDraw Guilloché Rosette");
    }
    return {};
}

std::string_view icon(SyntheticPreset preset) noexcept {
    switch (preset) {
        case SyntheticPreset::portrait:
            return "scribble.variable";
        case SyntheticPreset::stageArch:
            return "cube.transparent";
        case SyntheticPreset::hatching:
            return "lines.measurement.horizontal";
        case SyntheticPreset::rosette:
            return "hurricane";
    }
    return "scribble.variable";
}

}  // namespace ostrel
