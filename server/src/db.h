#pragma once
// A thin RAII face over SQLite: one connection, prepared statements, and transactions that roll
// back unless committed.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace olva {

// A prepared statement. One from the connection's cache goes back to it, reset, when done.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(sqlite3* db, sqlite3_stmt* cached, bool* in_use);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bind_blob(int index, const std::vector<uint8_t>& value);
  Statement& bind_null(int index);

  // True while a row is available; false once the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::vector<uint8_t> blob(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // set for a cached statement
};

class Db {
 public:
  explicit Db(const std::string& path);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Statements are parsed once and kept: the same text is the same statement, unless it is still
  // running further up the stack, in which case a fresh one is made.
  Statement prepare(std::string_view sql);
  void exec(const char* sql);
  int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Cached> cache_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace olva
