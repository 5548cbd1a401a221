// The program folder, file tests, starting programs, file extensions, the recursive
// file search, and the exit and error logs in the USER\ folder.
#pragma once

#include <string>

#include "platform/base/text.h"

// The program folder, ending in '\': the program file's path cut after its last '\'.
platform::String GetAppPath();

// The program folder's "USER\\" folder (logs and the driver's point lists), ending in '\\'.
platform::String GetUserFolder();
// Removes the temporary files killed saves left in the folders the program saves into
// (the program folder, USER\ and the registry file's folder); returns how many. Called at
// start, once this copy holds the single-instance lock, so that no save of ours is running.
int RemoveLeftoverSaves();
// The top folder of the program file's path: up to and including the first '\' at or
// after its second character ("\Storage Card\" for \Storage Card\Tools\x.exe), else its
// first character.
platform::String GetAppRootFolder();
// 1 when the path names a file that opens for reading (a folder gives 0).
int FileExists(platform::StringView path);
// 1 when a folder of that path exists.
int FolderExists(platform::StringView path);
// Starts a program without a command line; with `wait`, waits for its end without a
// time limit. 1 when the program was started.
int RunProgram(platform::StringView path, int wait);

// The text after the last '.', or the whole name when it has none.
platform::String GetFileExtension(platform::StringView name);
// The image kit's format code of a file name: bmp 0, gif 1, jpg/jpeg 2, png 3, ico 5,
// wbmp 9; anything else 0.
int GetImageTypeByExt(platform::StringView name);
enum { IMAGE_TYPE_BMP = 0, IMAGE_TYPE_GIF = 1, IMAGE_TYPE_JPG = 2, IMAGE_TYPE_PNG = 3, IMAGE_TYPE_ICO = 5, IMAGE_TYPE_WBMP = 9 };

// 1 when the folder or any folder below it holds a file matching the pattern. Paths
// containing "windows" or "Windows" are not searched; linked folders are not followed.
int FolderHasFiles(platform::StringView folder, platform::StringView pattern);

// The text in the device's ANSI code page (GBK); characters it lacks become '?'.
std::string UnicodeToAnsi(platform::StringView text);

// Writes the text to USER\ExitMsg.LOG in the ANSI code page, as a line of its own ending
// in CR LF. The run's first message replaces what an earlier run left; a later one follows
// what this run wrote.
void WriteExitMsg(platform::StringView text);
// Adds a line to the exit log in the same way.
void AppendExitMsgLine(platform::StringView line);
// Append the text the same way to USER\ErrorMsg1.LOG, ErrorMsg2.LOG or ErrorMsg3.LOG.
void WriteErrorMsg1(platform::StringView text);
void WriteErrorMsg2(platform::StringView text);
void WriteErrorMsg3(platform::StringView text);

// A key's value in an 8-bit key=value file: the first line whose key (before '=', blanks
// trimmed) equals `key` without regard to case; the value trimmed. Empty when not found.
std::string GetFileKeyValue(platform::StringView path, const std::string& key);
// Sets a key's value in such a file: the first line of that key is replaced, else a line
// is added; the file is created when missing. 1 when written.
int SetFileKeyValue(platform::StringView path, const std::string& key, const std::string& value);

// Shows the memory load in percent and the growth of used memory in KB since the first
// call, as ":%d-%d KB", in a notice that closes itself after 1200 ms.
void ShowMemoryNotice();
