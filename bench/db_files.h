// Warning-point database files for the benchmarks: written once per size into a temporary
// folder that is removed at exit; and a prompt sink that drops everything.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/prompt_sink.h"
#include "platform/base/fs.h"
#include "warning/point_db_writer.h"

class NullPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};

class BenchDbFiles {
public:
    // `points` gives the records of a database of a given size.
    BenchDbFiles(std::string name, std::function<std::vector<DB_RECORD>(size_t count)> points)
        : m_name(std::move(name)), m_points(std::move(points)) {}
    ~BenchDbFiles() {
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }

    // The host path of the database with `count` points.
    const std::string& Get(size_t count) {
        auto found = m_paths.find(count);
        if (found != m_paths.end()) return found->second;
        if (m_folder.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / ("vkr-bench-" + m_name + "-XXXXXX")).string();
            if (!mkdtemp(tmpl.data())) std::abort();
            m_folder = tmpl;
        }
        PointDbOptions options;
        options.mask = 0x5EED0000u + static_cast<uint32_t>(count);
        const std::vector<uint8_t> file = BuildPointDb(options, m_points(count));
        std::string path = m_folder + "/points" + std::to_string(count) + ".dat";
        if (!platform::fs::WriteFileAtomic(path, file.data(), file.size())) std::abort();
        return m_paths[count] = path;
    }

private:
    std::string m_name;
    std::function<std::vector<DB_RECORD>(size_t)> m_points;
    std::string m_folder;
    std::map<size_t, std::string> m_paths;
};
