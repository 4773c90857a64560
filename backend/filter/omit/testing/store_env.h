// Test support: an omission database of the test program's own, installed
// as the service's list for the conditions that read it, in a temporary
// folder removed when the program ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "backend/filter/omit/leveldb/leveldb.h"

namespace tw::filter::omit::testing {

class StoreEnv : public ::testing::Environment {
 public:
  explicit StoreEnv(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (name_ + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    leveldb::Install(leveldb::DBList::New(dir_.string()));
  }
  void TearDown() override {
    leveldb::Installed()->Close();
    leveldb::Install(nullptr);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string name_;
  std::filesystem::path dir_;
};

}  // namespace tw::filter::omit::testing
