/*
 * Gives a gateway test its own folder under the system's temporary directory, from SetUp to
 * TearDown, with helpers to write and read files in it and to reach the shared fixtures.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// A fresh project folder per test, removed afterwards.
class TempProject : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers make up the name, so that tests running side by side do not share a
        // folder and delete it under one another.
        dir_ = std::filesystem::temp_directory_path() / ("kelvaro_gw_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void put(const std::string& name, const std::string& text) const {
        // Binary mode, here and in the readers, keeps line ends unchanged, so CRLF can be compared
        // on Windows too.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::string fixtureBytes(const std::string& name) {
        std::ifstream in(fixture(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::filesystem::path fixture(const std::string& name) {
        return std::filesystem::path(KELVARO_TEST_DATA_DIR) / "gateway" / name;
    }

    std::filesystem::path dir_;
};
