#pragma once

// Every operator and log text that names the computer, its operating system or its audio
// system, for both platforms side by side. On a Mac the texts name the Mac, macOS and Core Audio
// exactly; on Linux the same sentences name what is really there (the computer, PulseAudio).
// Console and shell both read them from here, so the two platforms never drift apart.

namespace vantorel::platform {

struct PlatformWords {
    // --- the shell's audio status and errors --------------------------------------------------
    const char* noDefaultDeviceMessage;     // status message with no default output device
    const char* fallbackDeviceName;         // the device's name could not be read
    const char* noSystemVolumeMessage;      // the device has no system-volume property
    const char* readFailedPrefix;           // + status + ")."
    const char* controllingMessage;         // volume can be read and set
    const char* setNoDevice;                // error 1
    const char* setNoSystemVolume;          // error 2
    const char* setNotSettable;             // error 3
    const char* setFailedPrefix;            // + status + ")."
    const char* audioErrorName;             // in log lines: "(<name> error %d)"
    const char* serverNotAnsweringMessage;  // status message when the audio system does not answer
    const char* setServerNotAnswering;      // error when the audio system does not answer

    // --- the console's master strip ----------------------------------------------------------
    const char* masterStripTitle;
    const char* masterStatusLine;
    const char* checkingMessage;         // before the first status arrived
    const char* availableMessage;        // supported, the shell gave no message
    const char* unreadableMessage;       // a channel error without a message
    const char* onlyInAppMessage;        // no native shell answers the channel
    const char* pushedStatusDeviceName;  // a pushed status without a device name
    const char* pushedStatusMessage;     // a pushed status without a message
    const char* updatedMessage;          // a volume change answered without a message
    const char* changeFailedMessage;     // a volume change failed without a message

    // --- the administration screen's QLAB and NETWORK tabs ----------------------------------------
    const char* qlabTabInitialStatus;
    const char* qlabTabIntro;
    const char* qlabTabFindText;
    const char* qlabTabPermissionNote;  // empty where no permission prompt exists
    const char* networkOutputSubtitle;
    const char* networkDiscoverySubtitle;
    const char* networkSavedMessage;

    // --- log lines and the mixer dialog ------------------------------------------------------------
    const char* documentOpenedLog;            // + the file's path
    const char* documentDeliveredLog;         // + the file's path
    const char* audioChannelNotReadyLog;      // the console cannot take the system audio channel yet
    const char* qlabChannelNotReadyLog;       // the console cannot take the direct QLab channel yet
    const char* discoveryChannelNotReadyLog;  // the console cannot take the discovery channel yet
    const char* qlabChannelRegisteredLog;
    const char* layoutPublishedLog;      // + the layout's name
    const char* layoutPublishFailedLog;  // + the reason
    const char* mixerNetworkNote;        // under the mixer dialog's address and port
    const char* advertisementFailedLog;  // + the reason; the Bonjour advertisement could not be updated
    const char* hostFallbackName;        // the name devices see when the computer has no host name
    const char* mixerUnavailableAck;     // a device's mixer command when the console cannot take it
    const char* workspaceNotOpenStatus;  // the saved QLab workspace is not among those open
    const char* layoutLoadNote;          // what loading a saved layout keeps
    const char* layoutDeleteNote;        // what deleting a saved layout removes
    const char* remotePinIntro;          // the NETWORK tab's line over the device PIN
};

inline constexpr PlatformWords kMacWords{
    "macOS does not currently have a default audio output device.",
    "Selected Mac audio output",
    "The selected output does not expose macOS system-volume control.",
    "macOS could not read the selected output volume (Core Audio error ",
    "Controlling the selected output's macOS system volume.",
    "No default Mac audio output device was found.",
    "The selected Mac audio output does not expose a system-volume control.",
    "The selected Mac audio output does not allow its system volume to be changed.",
    "macOS could not update the selected output volume (Core Audio error ",
    "Core Audio",
    "macOS does not currently have a default audio output device.",
    "No default Mac audio output device was found.",

    "MAC MASTER",
    "MAC OUTPUT",
    "Reading the Mac audio output device.",
    "Mac system output volume control is available.",
    "Unable to read the Mac audio output.",
    "System audio control is only available in the macOS app.",
    "Mac audio output",
    "Mac system output volume status received.",
    "Mac system output volume updated.",
    "Could not change the Mac output volume.",

    "Refresh to find workspaces currently open in QLab on this Mac.",
    "Connect to QLab 5 running on this Mac using macOS Automation, or to QLab on another computer: give that "
    "computer's address, QLab's OSC port and the workspace's passcode if it has one.",
    "Find and select a workspace currently open in QLab on this Mac.",
    "macOS may ask you to allow Vantorel to control QLab. Choose Allow in the Automation permission prompt.",
    "Allow this Mac to send OSC messages to another device.",
    "Make this Mac discoverable to compatible devices on the local network.",
    "Network settings saved on this Mac.",

    "Vantorel: Finder opened VTL file: %1",
    "Vantorel: Delivering queued VTL file to Kestrow: %1",
    "Vantorel: Kestrow view controller not ready for system audio channel registration.",
    "Vantorel: Kestrow view controller not ready for direct QLab channel.",
    "Vantorel: Shared Kestrow messenger not ready for discovery channel.",
    "Vantorel: Direct QLab Apple Events channel registered.",
    "Published active layout to iPhone/iPad: ",
    "Could not publish active layout to iPhone/iPad: ",
    "The Mac and mixer must be on the same local network. Leave the port blank to use the model default.",
    "Could not update Mac Bonjour advertisement: ",
    "Mac",
    "The Mac mixer control is unavailable.",
    "Saved QLab workspace is not currently open on this Mac.",
    "This replaces the current show-specific configuration. Mac-specific connection settings are retained.",
    "This removes the saved copy from this Mac.",
    "Set a separate PIN for authorising new iPhone and iPad devices.",
};

inline constexpr PlatformWords kLinuxWords{
    "PulseAudio does not currently have a default audio output device.",
    "Selected audio output",
    "The selected output does not expose PulseAudio volume control.",
    "PulseAudio could not read the selected output volume (PulseAudio error ",
    "Controlling the selected output's PulseAudio volume.",
    "No default audio output device was found.",
    "The selected audio output does not expose a volume control.",
    "The selected audio output does not allow its volume to be changed.",
    "PulseAudio could not update the selected output volume (PulseAudio error ",
    "PulseAudio",
    "The sound server is not answering.",
    "The sound server is not answering.",

    "SYSTEM MASTER",
    "SYSTEM OUTPUT",
    "Reading the system audio output device.",
    "System output volume control is available.",
    "Unable to read the system audio output.",
    "System audio control is only available in the desktop app.",
    "System audio output",
    "System output volume status received.",
    "System output volume updated.",
    "Could not change the system output volume.",

    "Refresh to find workspaces currently open in QLab on this computer.",
    "Connect to QLab 5 over OSC: leave the QLab computer blank for this computer, or give another computer's "
    "address, QLab's OSC port and the workspace's passcode if it has one.",
    "Find and select a workspace currently open in QLab on this computer.",
    "",
    "Allow this computer to send OSC messages to another device.",
    "Make this computer discoverable to compatible devices on the local network.",
    "Network settings saved on this computer.",

    "Vantorel: Asked to open VTL file: %1",
    "Vantorel: Delivering queued VTL file to the console: %1",
    "Vantorel: Console not ready for system audio channel registration.",
    "Vantorel: Console not ready for direct QLab channel.",
    "Vantorel: Console messenger not ready for discovery channel.",
    "Vantorel: Direct QLab OSC channel registered.",
    "Published active layout to companion devices: ",
    "Could not publish active layout to companion devices: ",
    "This computer and the mixer must be on the same local network. Leave the port blank to use the model "
    "default.",
    "Could not update the Bonjour advertisement: ",
    "Computer",
    "The computer's mixer control is unavailable.",
    "Saved QLab workspace is not currently open in QLab.",
    "This replaces the current show-specific configuration. This computer's own connection settings are "
    "retained.",
    "This removes the saved copy from this computer.",
    "Set a separate PIN for authorising new companion devices.",
};

#ifdef __APPLE__
inline constexpr const PlatformWords& kWords = kMacWords;
#else
inline constexpr const PlatformWords& kWords = kLinuxWords;
#endif

}  // namespace vantorel::platform
