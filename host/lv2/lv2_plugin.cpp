#include "host/lv2/lv2_plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace lv2host {

namespace {

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kUnitsUnit = "http://lv2plug.in/ns/extensions/units#unit";
constexpr const char* kPortProperty = "http://lv2plug.in/ns/lv2core#portProperty";

// A lilv node freed when it goes.
struct Node {
    explicit Node(LilvNode* node) : node(node) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};

std::string withTrailingSlash(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

struct LabelledPreset {
    std::string label;
    std::string uri;
};

// Every preset of the plug-in that carries a label, loading each preset's resource.
std::vector<LabelledPreset> labelledPresets(LilvWorld* world, const LilvPlugin* plugin) {
    std::vector<LabelledPreset> found;
    if (plugin == nullptr) {
        return found;
    }
    Node presetClass(lilv_new_uri(world, LV2_PRESETS__Preset));
    Node label(lilv_new_uri(world, kRdfsLabel));
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.node);
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world, preset);
        LilvNode* text = lilv_world_get(world, preset, label.node, nullptr);
        if (text != nullptr) {
            found.push_back({lilv_node_as_string(text), lilv_node_as_uri(preset)});
            lilv_node_free(text);
        }
    }
    lilv_nodes_free(presets);
    return found;
}

struct ValueContext {
    Lv2Instance* instance;
    LV2_URID atomFloat;
    std::vector<float>* values; // what get_value hands out must outlive the call
    const std::vector<PortInfo>* ports;
    bool ok;
};

} // namespace

UridTable::UridTable() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridTable*>(handle)->map(uri);
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<UridTable*>(handle)->unmap(urid);
    };
}

LV2_URID UridTable::map(const char* uri) {
    for (std::size_t i = 0; i < uris_.size(); ++i) {
        if (uris_[i] == uri) {
            return static_cast<LV2_URID>(i + 1);
        }
    }
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* UridTable::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

Lv2Bundle::Lv2Bundle(const std::string& bundleDirectory, const std::string& pluginUri)
    : uri_(pluginUri) {
    world_ = lilv_world_new();
    if (world_ == nullptr) {
        error_ = "lilv could not make a world";
        return;
    }
    const std::string directory = withTrailingSlash(bundleDirectory);
    Node bundle(lilv_new_file_uri(world_, nullptr, directory.c_str()));
    lilv_world_load_bundle(world_, bundle.node);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
    if (pluginUri.empty()) {
        LilvIter* first = lilv_plugins_begin(plugins);
        plugin_ = lilv_plugins_is_end(plugins, first) ? nullptr : lilv_plugins_get(plugins, first);
        if (plugin_ == nullptr) {
            error_ = "no plug-in in " + directory;
            return;
        }
        uri_ = lilv_node_as_uri(lilv_plugin_get_uri(plugin_));
    } else {
        Node uri(lilv_new_uri(world_, pluginUri.c_str()));
        plugin_ = lilv_plugins_get_by_uri(plugins, uri.node);
        if (plugin_ == nullptr) {
            error_ = "no plug-in " + pluginUri + " in " + directory;
            return;
        }
    }
    mapFeature_ = {LV2_URID__map, urids_.mapFeature()};
    unmapFeature_ = {LV2_URID__unmap, urids_.unmapFeature()};
    featureList_ = {&mapFeature_, &unmapFeature_, nullptr};
}

Lv2Bundle::~Lv2Bundle() {
    if (world_ != nullptr) {
        lilv_world_free(world_);
    }
}

std::vector<PortInfo> Lv2Bundle::ports() const {
    std::vector<PortInfo> all;
    if (plugin_ == nullptr) {
        return all;
    }
    Node audio(lilv_new_uri(world_, LILV_URI_AUDIO_PORT));
    Node control(lilv_new_uri(world_, LILV_URI_CONTROL_PORT));
    Node atom(lilv_new_uri(world_, LV2_ATOM__AtomPort));
    Node input(lilv_new_uri(world_, LILV_URI_INPUT_PORT));
    Node unit(lilv_new_uri(world_, kUnitsUnit));
    Node designation(lilv_new_uri(world_, LV2_CORE__designation));
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        PortInfo info{};
        info.index = i;
        info.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        LilvNode* name = lilv_port_get_name(plugin_, port);
        info.name = name != nullptr ? lilv_node_as_string(name) : "";
        lilv_node_free(name);
        info.isAudio = lilv_port_is_a(plugin_, port, audio.node);
        info.isControl = lilv_port_is_a(plugin_, port, control.node);
        info.isAtom = lilv_port_is_a(plugin_, port, atom.node);
        info.isInput = lilv_port_is_a(plugin_, port, input.node);
        info.minimum = minimum[i];
        info.maximum = maximum[i];
        info.defaultValue = defaults[i];
        LilvNodes* units = lilv_port_get_value(plugin_, port, unit.node);
        if (units != nullptr && lilv_nodes_size(units) > 0) {
            info.unit = lilv_node_as_uri(lilv_nodes_get_first(units));
        }
        lilv_nodes_free(units);
        LilvNodes* designations = lilv_port_get_value(plugin_, port, designation.node);
        if (designations != nullptr && lilv_nodes_size(designations) > 0) {
            info.designation = lilv_node_as_uri(lilv_nodes_get_first(designations));
        }
        lilv_nodes_free(designations);
        LilvNodes* properties = lilv_port_get_properties(plugin_, port);
        LILV_FOREACH(nodes, p, properties) {
            info.properties.emplace_back(lilv_node_as_uri(lilv_nodes_get(properties, p)));
        }
        lilv_nodes_free(properties);
        std::sort(info.properties.begin(), info.properties.end());
        std::vector<std::pair<float, std::string>> points;
        LilvScalePoints* scalePoints = lilv_port_get_scale_points(plugin_, port);
        LILV_FOREACH(scale_points, p, scalePoints) {
            const LilvScalePoint* point = lilv_scale_points_get(scalePoints, p);
            points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                lilv_node_as_string(lilv_scale_point_get_label(point)));
        }
        lilv_scale_points_free(scalePoints);
        std::sort(points.begin(), points.end());
        for (const auto& point : points) {
            info.scalePoints.push_back(point.second);
            info.scalePointValues.push_back(point.first);
        }
        all.push_back(info);
    }
    return all;
}

std::vector<std::string> Lv2Bundle::presetLabels() const {
    std::vector<std::string> labels;
    for (const LabelledPreset& preset : labelledPresets(world_, plugin_)) {
        labels.push_back(preset.label);
    }
    return labels;
}

std::string Lv2Bundle::presetUri(const std::string& wanted) const {
    for (const LabelledPreset& preset : labelledPresets(world_, plugin_)) {
        if (preset.label == wanted) {
            return preset.uri;
        }
    }
    return {};
}

std::vector<std::string> Lv2Bundle::pluginValues(const char* propertyUri) const {
    std::vector<std::string> values;
    if (plugin_ == nullptr) {
        return values;
    }
    Node property(lilv_new_uri(world_, propertyUri));
    LilvNodes* nodes = lilv_plugin_get_value(plugin_, property.node);
    LILV_FOREACH(nodes, i, nodes) {
        values.emplace_back(lilv_node_as_string(lilv_nodes_get(nodes, i)));
    }
    lilv_nodes_free(nodes);
    return values;
}

Lv2Instance::Lv2Instance(Lv2Bundle& bundle, double sampleRate, uint32_t maxBlock)
    : bundle_(bundle), sampleRate_(sampleRate), maxBlock_(maxBlock), ports_(bundle.ports()),
      atomBuffer_(kAtomCapacity / sizeof(uint64_t)) {
    if (!bundle.loaded()) {
        return;
    }
    instance_ = lilv_plugin_instantiate(bundle.plugin(), sampleRate, bundle.features());
    if (instance_ == nullptr) {
        return;
    }
    lv2_atom_forge_init(&forge_, bundle.urids().mapFeature());
    controls_.resize(ports_.size());
    for (const PortInfo& port : ports_) {
        if (port.isControl) {
            controls_[port.index] = port.defaultValue;
            lilv_instance_connect_port(instance_, port.index, &controls_[port.index]);
        } else if (port.isAtom) {
            lilv_instance_connect_port(instance_, port.index, atomBuffer_.data());
        }
    }
}

Lv2Instance::~Lv2Instance() {
    if (instance_ != nullptr) {
        if (active_) {
            lilv_instance_deactivate(instance_);
        }
        lilv_instance_free(instance_);
    }
}

bool Lv2Instance::setControl(const std::string& symbol, float value) {
    for (const PortInfo& port : ports_) {
        if (port.isControl && port.isInput && port.symbol == symbol) {
            controls_[port.index] = value;
            return true;
        }
    }
    return false;
}

float Lv2Instance::control(const std::string& symbol) const {
    for (const PortInfo& port : ports_) {
        if (port.isControl && port.symbol == symbol) {
            return controls_[port.index];
        }
    }
    return 0.0f;
}

void Lv2Instance::activate() {
    if (instance_ != nullptr && !active_) {
        lilv_instance_activate(instance_);
        active_ = true;
    }
}

void Lv2Instance::deactivate() {
    if (instance_ != nullptr && active_) {
        lilv_instance_deactivate(instance_);
        active_ = false;
    }
}

void Lv2Instance::sendPosition(const hostcore::TimelinePosition& position, double speed) {
    position_ = position;
    speed_ = speed;
    positionPending_ = true;
}

namespace {

// A count of frames or bars as time:Long, as hosts send them. A value that is not finite or
// lies beyond 64 bits (a test's hostile transport) goes as time:Double instead: converting it
// would give INT64_MIN on x86_64 and a saturated value on ARM, so the targets would be sent
// different positions.
void forgeWholeNumber(LV2_Atom_Forge& forge, double value) {
    constexpr double kTwoPow63 = 9223372036854775808.0;
    if (value >= -kTwoPow63 && value < kTwoPow63) {
        lv2_atom_forge_long(&forge, static_cast<int64_t>(value));
    } else {
        lv2_atom_forge_double(&forge, value);
    }
}

} // namespace

void Lv2Instance::sendSequence(const std::vector<uint8_t>& sequence) {
    const std::size_t bytes = sequence.size() < kAtomCapacity ? sequence.size() : kAtomCapacity;
    rawSequence_.assign(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void Lv2Instance::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      uint32_t frames) {
    if (instance_ == nullptr || frames > maxBlock_) {
        return;
    }
    if (!rawSequence_.empty()) {
        std::memcpy(atomBuffer_.data(), rawSequence_.data(), rawSequence_.size());
        rawSequence_.clear();
        runWithBuffers(inLeft, inRight, outLeft, outRight, frames);
        return;
    }
    UridTable& urids = bundle_.urids();
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(atomBuffer_.data()),
                              kAtomCapacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
    if (positionPending_) {
        const hostcore::TimelinePosition& p = position_;
        const double barNumber = p.barStart / (4.0 * p.beatsPerBar / p.beatUnit);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge_, 0);
        lv2_atom_forge_object(&forge_, &object, 0, urids.map(LV2_TIME__Position));
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__frame));
        forgeWholeNumber(forge_, p.samplePosition);
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge_, static_cast<float>(speed_));
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge_, static_cast<float>(p.tempo));
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__beat));
        lv2_atom_forge_double(&forge_, p.quarterNotes * p.beatUnit / 4.0);
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__bar));
        forgeWholeNumber(forge_, barNumber);
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__barBeat));
        lv2_atom_forge_float(&forge_,
                             static_cast<float>((p.quarterNotes - p.barStart) * p.beatUnit / 4.0));
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__beatsPerBar));
        lv2_atom_forge_float(&forge_, static_cast<float>(p.beatsPerBar));
        lv2_atom_forge_key(&forge_, urids.map(LV2_TIME__beatUnit));
        lv2_atom_forge_int(&forge_, p.beatUnit);
        lv2_atom_forge_pop(&forge_, &object);
        positionPending_ = false;
    }
    lv2_atom_forge_pop(&forge_, &sequence);
    runWithBuffers(inLeft, inRight, outLeft, outRight, frames);
}

void Lv2Instance::runWithBuffers(const float* inLeft, const float* inRight, float* outLeft,
                                 float* outRight, uint32_t frames) {
    lilv_instance_connect_port(instance_, 0, const_cast<float*>(inLeft));
    lilv_instance_connect_port(instance_, 1, const_cast<float*>(inRight));
    lilv_instance_connect_port(instance_, 2, outLeft);
    lilv_instance_connect_port(instance_, 3, outRight);
    lilv_instance_run(instance_, frames);
}

namespace {

const void* portValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type) {
    auto* context = static_cast<ValueContext*>(userData);
    for (const PortInfo& port : *context->ports) {
        if (port.isControl && port.isInput && port.symbol == symbol) {
            *size = sizeof(float);
            *type = context->atomFloat;
            return &(*context->values)[port.index];
        }
    }
    *size = 0;
    *type = 0;
    return nullptr;
}

void setPortValue(const char* symbol, void* userData, const void* value, uint32_t size,
                  uint32_t type) {
    auto* context = static_cast<ValueContext*>(userData);
    float number = 0.0f;
    if (type == context->atomFloat && size == sizeof(float)) {
        std::memcpy(&number, value, sizeof(number));
    } else {
        context->ok = false;
        return;
    }
    if (!context->instance->setControl(symbol, number)) {
        context->ok = false;
    }
}

} // namespace

bool Lv2Instance::applyPreset(const std::string& label) {
    const std::string uri = bundle_.presetUri(label);
    if (instance_ == nullptr || uri.empty()) {
        return false;
    }
    Node node(lilv_new_uri(bundle_.world(), uri.c_str()));
    return restoreAndFree(
        lilv_state_new_from_world(bundle_.world(), bundle_.urids().mapFeature(), node.node));
}

std::string Lv2Instance::saveStateText() {
    if (instance_ == nullptr) {
        return {};
    }
    ValueContext context{this, bundle_.urids().map(LV2_ATOM__Float), &controls_, &ports_, true};
    LilvState* state =
        lilv_state_new_from_instance(bundle_.plugin(), instance_, bundle_.urids().mapFeature(),
                                     nullptr, nullptr, nullptr, nullptr, &portValue, &context,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, bundle_.features());
    if (state == nullptr) {
        return {};
    }
    char* text = lilv_state_to_string(bundle_.world(), bundle_.urids().mapFeature(),
                                      bundle_.urids().unmapFeature(), state,
                                      "urn:kravlon-test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return result;
}

bool Lv2Instance::restoreStateText(const std::string& text) {
    if (instance_ == nullptr) {
        return false;
    }
    return restoreAndFree(
        lilv_state_new_from_string(bundle_.world(), bundle_.urids().mapFeature(), text.c_str()));
}

bool Lv2Instance::restoreAndFree(LilvState* state) {
    if (state == nullptr) {
        return false;
    }
    ValueContext context{this, bundle_.urids().map(LV2_ATOM__Float), &controls_, &ports_, true};
    lilv_state_restore(state, instance_, &setPortValue, &context, 0, bundle_.features());
    lilv_state_free(state);
    return context.ok;
}

namespace {

struct ChunkStore {
    LV2_URID key;
    std::vector<uint8_t> bytes;
};

struct ChunkRetrieve {
    LV2_URID key;
    LV2_URID type;
    const std::vector<uint8_t>* bytes;
};

const LV2_State_Interface* stateInterface(LilvInstance* instance) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

} // namespace

std::vector<uint8_t> Lv2Instance::saveChunk() {
    const LV2_State_Interface* state = instance_ != nullptr ? stateInterface(instance_) : nullptr;
    if (state == nullptr) {
        return {};
    }
    ChunkStore store{bundle_.urids().map((bundle_.uri() + "#state").c_str()), {}};
    const auto storeFunction = [](LV2_State_Handle handle, uint32_t key, const void* value,
                                  size_t size, uint32_t, uint32_t) -> LV2_State_Status {
        auto* target = static_cast<ChunkStore*>(handle);
        if (key == target->key) {
            const auto* bytes = static_cast<const uint8_t*>(value);
            target->bytes.assign(bytes, bytes + size);
        }
        return LV2_STATE_SUCCESS;
    };
    state->save(lilv_instance_get_handle(instance_), storeFunction, &store, 0, nullptr);
    return store.bytes;
}

LV2_State_Status Lv2Instance::restoreChunk(const std::vector<uint8_t>& chunk) {
    const LV2_State_Interface* state = instance_ != nullptr ? stateInterface(instance_) : nullptr;
    if (state == nullptr) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    ChunkRetrieve retrieve{bundle_.urids().map((bundle_.uri() + "#state").c_str()),
                           bundle_.urids().map(LV2_ATOM__Chunk), &chunk};
    const auto retrieveFunction = [](LV2_State_Handle handle, uint32_t key, size_t* size,
                                     uint32_t* type, uint32_t* flags) -> const void* {
        auto* source = static_cast<ChunkRetrieve*>(handle);
        if (key != source->key) {
            return nullptr;
        }
        *size = source->bytes->size();
        *type = source->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return source->bytes->data();
    };
    return state->restore(lilv_instance_get_handle(instance_), retrieveFunction, &retrieve, 0,
                          nullptr);
}

} // namespace lv2host
