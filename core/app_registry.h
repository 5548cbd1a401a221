// The program's key under the current user's registry hive, which holds the lyrics panel,
// fuel and database-key values.
#pragma once

inline constexpr char16_t kAppRegistryKey[] = u"QUINTAR_VKR";
