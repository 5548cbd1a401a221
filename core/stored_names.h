// Every name the program keeps stored enciphered, with its plain value. The stored forms
// are enciphered while compiling (EncipherName); the running program deciphers each with
// DecodeHiddenString when it needs it, for example
//     platform::String name = DecodeHiddenString(kNameSettingsText);
#pragma once

#include "core/name_cipher.h"

// X(identifier, plain value)
#define VKR_STORED_NAMES(X)                                                                   \
    /* settings text file in the program folder (GBK key=value lines) */                     \
    X(kNameSettingsText, "config.ini")                                                        \
    /* voice clip pack in the program folder */                                               \
    X(kNameVoicePack, "voice.dat")                                                            \
    /* the single-instance lock of the program */                                            \
    X(kNameInstanceMutex, "vkr_single_instance")                                              \
    /* warning-point databases: scrambled records (preferred when present), plain records */ \
    X(kNamePointDb, "points.dat")                                                             \
    X(kNamePointDbPlain, "points_plain.dat")                                                  \
    /* the installed database that an update from the storage card replaces */               \
    X(kNamePointDbUpdateTarget, "points.dat")                                                 \
    /* the driver's point lists in USER\: own points, changed points, suppressed points */  \
    X(kNameOwnPoints, "own_points.dat")                                                       \
    X(kNameChangedPoints, "changed_points.dat")                                               \
    X(kNameSuppressedPoints, "suppressed_points.dat")                                         \
    /* recorded NMEA track replayed in simulation */                                          \
    X(kNameSimulationTrack, "test_gps.dat")                                                   \
    /* the radar module's virtual port in the program folder, and the serial port prefix */  \
    X(kNameRadarVirtualPort, "radar_port")                                                    \
    X(kNameComPrefix, "COM")                                                                  \
    /* library and entry called when the skin package is missing */                          \
    X(kNameSkinRescueLibrary, "skin_rescue.so")                                               \
    X(kNameSkinRescueEntry, "OnSkinMissing")                                                  \
    /* identity tag of the fuel file: 23 bytes that decipher to "oilinfo.bin" */             \
    X(kNameFuelTag, "oilinfo.bin\0vkr fuel 01")

#define VKR_DECLARE_STORED_NAME(id, plain) inline constexpr auto id = EncipherName(plain);
VKR_STORED_NAMES(VKR_DECLARE_STORED_NAME)
#undef VKR_DECLARE_STORED_NAME
