#include "shell/audio/core_audio_backend.h"

#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

#include <algorithm>
#include <vector>

namespace vantorel::shell {

namespace {
AudioObjectPropertyAddress coreAddress(const AudioPropertyAddress& a) { return {a.selector, a.scope, a.element}; }

const AudioObjectPropertyAddress kDefaultOutputAddress{
    kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
const AudioObjectPropertyAddress kNameAddress{kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
const AudioObjectPropertyAddress kVolumeAddress{kAudioHardwareServiceDeviceProperty_VirtualMainVolume,
                                                kAudioDevicePropertyScopeOutput, kAudioObjectPropertyElementMain};
}  // namespace

struct CoreAudioBackend::Blocks {
    struct Entry {
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        AudioObjectPropertyListenerBlock block;
    };
    std::map<ListenerToken, Entry> entries;
};

CoreAudioBackend::CoreAudioBackend()
    : _blocks(std::make_unique<Blocks>())
{
}

CoreAudioBackend::~CoreAudioBackend()
{
    for (auto& [token, e] : _blocks->entries)
        AudioObjectRemovePropertyListenerBlock(e.object, &e.address, dispatch_get_main_queue(), e.block);
}

AudioRead<AudioDeviceID> CoreAudioBackend::defaultOutputDevice()
{
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = sizeof device;
    const OSStatus status
        = AudioObjectGetPropertyData(kAudioObjectSystemObject, &kDefaultOutputAddress, 0, nullptr, &size, &device);
    return {int(status), status == noErr ? AudioDeviceID(device) : kNoAudioDevice};
}

AudioRead<std::string> CoreAudioBackend::deviceName(AudioDeviceID device)
{
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    const OSStatus status = AudioObjectGetPropertyData(device, &kNameAddress, 0, nullptr, &size, &name);
    if (status != noErr || !name)
        return {status != noErr ? int(status) : -1, {}};
    std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(name), kCFStringEncodingUTF8))
                             + 1);
    const bool ok = CFStringGetCString(name, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8);
    CFRelease(name);
    if (!ok)
        return {-1, {}};
    return {0, std::string(buffer.data())};
}

bool CoreAudioBackend::hasProperty(AudioDeviceID device, const AudioPropertyAddress& address)
{
    const AudioObjectPropertyAddress a = coreAddress(address);
    return AudioObjectHasProperty(device, &a);
}

AudioRead<bool> CoreAudioBackend::isPropertySettable(AudioDeviceID device, const AudioPropertyAddress& address)
{
    const AudioObjectPropertyAddress a = coreAddress(address);
    Boolean settable = false;
    const OSStatus status = AudioObjectIsPropertySettable(device, &a, &settable);
    return {int(status), status == noErr && settable};
}

AudioRead<float> CoreAudioBackend::systemVolume(AudioDeviceID device)
{
    Float32 volume = 0;
    UInt32 size = sizeof volume;
    const OSStatus status = AudioObjectGetPropertyData(device, &kVolumeAddress, 0, nullptr, &size, &volume);
    return {int(status), float(volume)};
}

int CoreAudioBackend::setSystemVolume(AudioDeviceID device, float volume)
{
    Float32 value = std::clamp(volume, 0.0f, 1.0f);
    return int(AudioObjectSetPropertyData(device, &kVolumeAddress, 0, nullptr, sizeof value, &value));
}

auto CoreAudioBackend::addDefaultOutputListener(Listener listener) -> AudioRead<ListenerToken>
{
    AudioObjectPropertyListenerBlock block = ^(UInt32, const AudioObjectPropertyAddress*) { listener(); };
    const OSStatus status = AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &kDefaultOutputAddress,
                                                                dispatch_get_main_queue(), block);
    if (status != noErr)
        return {int(status), 0};
    const ListenerToken token = _nextToken++;
    _blocks->entries.emplace(token, Blocks::Entry{kAudioObjectSystemObject, kDefaultOutputAddress, block});
    return {0, token};
}

void CoreAudioBackend::removeDefaultOutputListener(ListenerToken token)
{
    auto it = _blocks->entries.find(token);
    if (it == _blocks->entries.end())
        return;
    AudioObjectRemovePropertyListenerBlock(it->second.object, &it->second.address, dispatch_get_main_queue(),
                                           it->second.block);
    _blocks->entries.erase(it);
}

auto CoreAudioBackend::addPropertyListener(AudioDeviceID device, const AudioPropertyAddress& address, Listener listener)
    -> AudioRead<ListenerToken>
{
    const AudioObjectPropertyAddress a = coreAddress(address);
    AudioObjectPropertyListenerBlock block = ^(UInt32, const AudioObjectPropertyAddress*) { listener(); };
    const OSStatus status = AudioObjectAddPropertyListenerBlock(device, &a, dispatch_get_main_queue(), block);
    if (status != noErr)
        return {int(status), 0};
    const ListenerToken token = _nextToken++;
    _blocks->entries.emplace(token, Blocks::Entry{device, a, block});
    return {0, token};
}

void CoreAudioBackend::removePropertyListener(AudioDeviceID, const AudioPropertyAddress&, ListenerToken token)
{
    removeDefaultOutputListener(token);
}

std::unique_ptr<SystemAudioBackend> makeDefaultSystemAudioBackend() { return std::make_unique<CoreAudioBackend>(); }

}  // namespace vantorel::shell
