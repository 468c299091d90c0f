// The `sql` shortcut words with handling of their own: execute, and the
// option rewriting of meta-tables. The plain forwards (describe, kill, result,
// history) are rows of the word table.
#include "cli/commands/io.h"
#include "cli/commands/sql/words.h"
#include "product-sdk/sql.h"
#include "product-sdk/strconv.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

Err runSQLExecuteAlias(Command& c) {
  c.WorkspaceFlag("Workspace ID");
  auto& query = c.Text("query", "SQL query");
  auto& queryFile = c.Text("query-file", "SQL file");
  auto& db = c.Text("db", "Database name");
  auto& limit = c.Int("limit", "Limit");
  if (auto e = c.Parse()) return e;
  std::string sql = query;
  if (!queryFile.empty()) {
    if (auto e = readFile(queryFile, &sql)) return e;
  }
  // Tested trimmed, sent as given.
  if (TrimSpace(sql).empty()) return Errorf("--query or --query-file is required");
  std::vector<sdk::SQLQueryOption> opts;
  if (!db.empty()) opts.push_back(sdk::WithSQLQueryDBName(db));
  if (limit > 0) opts.push_back(sdk::WithSQLQueryLimit(limit));
  pb::SQLQueryStartResult r;
  return c.Result(c.client().SQL(c.ws()).ExecuteQuery(c.call(r), sql, &r, opts), r);
}

Args sqlMetaTablesArgs(const Args& args) { return remapFlag(args, "db", "db-name"); }

Args remapFlag(const Args& args, const std::string& from, const std::string& to) {
  const std::string oldFlag = "--" + from;
  const std::string newFlag = "--" + to;
  Args out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == oldFlag && i + 1 < args.size()) {
      out.push_back(newFlag);
      out.push_back(args[++i]);
    } else if (a.starts_with(oldFlag + "=")) {
      out.push_back(newFlag + a.substr(oldFlag.size()));
    } else {
      out.push_back(a);
    }
  }
  return out;
}

}  // namespace dux::cli
