/*
 * Spawns a program with its output sent to two files, waits for it to end and reads them back.
 * With files in place of pipes, the child cannot stall on a full pipe while we wait. The file
 * names are fixed, so runs at the same time need different scratch folders.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                const std::vector<std::string>& env) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These point into argv's strings, so argv must not change before the spawn.
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Copied because the spawn takes writable char pointers and `env` is const.
    std::vector<std::string> envStrings(env);
    std::vector<char*> cenv;
    for (char** e = environ; *e; ++e) cenv.push_back(*e);
    for (std::string& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string outPath = scratch + "/tool.out", errPath = scratch + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ToolRun run;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; the run then keeps status -1 and empty output.
    if (spawned != 0) return run;
    int status = 0;
    // A child ended by a signal keeps -1, but its output is still collected below.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadHostFile(outPath);
    run.err = ReadHostFile(errPath);
    return run;
}
