/*
 * Handlers for shortcut words that build their own Command with a usage head and a scope, parse
 * args, and then either work through a workspace handle or hand off to the SQL words under shorter
 * names. catalog prepare, workspace ensure and workspace get print a small id and name record, as
 * JSON or as key/value lines. sql execute calls ExecuteQuery directly with options built from the
 * flags. remapFlag lets meta-tables take --db by renaming it to --db-name before the SQL handler
 * parses.
 */
#include "cli/commands/aliases.h"

#include "cli/commands/group.h"
#include "cli/commands/output.h"
#include "cli/commands/sql_words.h"
#include "product-sdk/services_catalog.h"
#include "product-sdk/sql.h"
#include "product-sdk/strconv.h"
#include "product-sdk/workspace_facade.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// {"id", "name"} as JSON with -o, else a "Workspace:" block of key/value lines.
Err printWorkspaceHandle(Command& c, const sdk::WorkspaceHandle& h) {
  // Built for the JSON form only; the table form prints the same two fields straight from h.
  json::Any v = json::Any::Map();
  v.Set("id", json::Any::String(h.ID()));
  v.Set("name", json::Any::String(h.Name()));
  return printJSONOrTable(c.ctx(), v, [&]() -> Err {
    c.out() << "Workspace:\n";
    printKV(c.out(), "id", h.ID());
    printKV(c.out(), "name", h.Name());
    return nullptr;
  });
}

}  // namespace

Err runCatalogPrepareAlias(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "prepare", UsageHead{"Usage: dux-cli catalog prepare --name <name>\n"},
            Scope::kWorkspace);
  c.WorkspaceFlag("Workspace ID");
  auto& name = c.Text("name", "Catalog name");
  auto& description = c.Text("description", "Description");
  if (auto e = c.Parse(args)) return e;
  // Checked after Parse, so an empty --name is refused here before any workspace lookup.
  if (name.empty()) return Errorf("--name is required");
  sdk::WorkspaceHandle h;
  if (auto e = ctx.Client->Workspace(c.ws(), &h)) return e;
  std::vector<sdk::CatalogInfoOption> opts;
  // The description is sent only when given, as a catalog option.
  if (!description.empty()) opts.push_back(sdk::WithCatalogDescription(description));
  sdk::CatalogHandle catalog;
  if (auto e = h.PrepareCatalog(c.call(), name, &catalog, opts)) return e;
  json::Any v = json::Any::Map();
  // The catalog ID is an integer, so the table form turns it into text with to_string.
  v.Set("id", json::Any::Int(catalog.ID()));
  v.Set("name", json::Any::String(catalog.Name()));
  return printJSONOrTable(c.ctx(), v, [&]() -> Err {
    c.out() << "Catalog:\n";
    printKV(c.out(), "id", std::to_string(catalog.ID()));
    printKV(c.out(), "name", catalog.Name());
    return nullptr;
  });
}

Err runWorkspaceEnsureAlias(Context& ctx, const Args& args) {
  // Scope::kNone with no workspace flag: the workspace is found or created by name, so no
  // workspace ID is needed.
  Command c(ctx, "workspace", "ensure", UsageHead{"Usage: dux-cli workspace ensure --name <name>\n"},
            Scope::kNone);
  auto& name = c.Text("name", "Workspace name");
  if (auto e = c.Parse(args)) return e;
  if (name.empty()) return Errorf("--name is required");
  sdk::WorkspaceHandle h;
  if (auto e = ctx.Client->EnsureWorkspace(c.call(), name, &h)) return e;
  return printWorkspaceHandle(c, h);
}

Err runWorkspaceGetAlias(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "get", UsageHead{"Usage: dux-cli workspace get --workspace-id <id>\n"},
            Scope::kWorkspace);
  c.WorkspaceFlag("Workspace ID");
  if (auto e = c.Parse(args)) return e;
  sdk::WorkspaceHandle h;
  if (auto e = ctx.Client->Workspace(c.ws(), &h)) return e;
  return printWorkspaceHandle(c, h);
}

// Resolves the handle first, then asks it for the connection record, which Result prints.
Err runWorkspaceGetDBConnectionAlias(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "get-db-connection",
            UsageHead{"Usage: dux-cli workspace get-db-connection [--workspace-id <id>]\n"},
            Scope::kWorkspace);
  c.WorkspaceFlag("Workspace ID");
  if (auto e = c.Parse(args)) return e;
  sdk::WorkspaceHandle h;
  if (auto e = ctx.Client->Workspace(c.ws(), &h)) return e;
  pb::DBConnectionResult r;
  return c.Result(h.DBConnection(c.call(), &r), r);
}

Err runSQLExecuteAlias(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "execute", UsageHead{"Usage: dux-cli sql execute --query <sql>\n"}, Scope::kWorkspace);
  c.WorkspaceFlag("Workspace ID");
  auto& query = c.Text("query", "SQL query");
  auto& queryFile = c.Text("query-file", "SQL file");
  auto& db = c.Text("db", "Database name");
  auto& limit = c.Int("limit", "Limit");
  if (auto e = c.Parse(args)) return e;
  std::string sql = query;
  // A --query-file replaces --query: when both are given, the file's text is what runs.
  if (!queryFile.empty()) {
    if (auto e = readFile(queryFile, &sql)) return e;
  }
  // Checked after the file is read, so a file of spaces alone is refused just like an empty
  // --query.
  if (TrimSpace(sql).empty()) return Errorf("--query or --query-file is required");
  std::vector<sdk::SQLQueryOption> opts;
  if (!db.empty()) opts.push_back(sdk::WithSQLQueryDBName(db));
  // A limit of 0 or below sends no limit option at all.
  if (limit > 0) opts.push_back(sdk::WithSQLQueryLimit(limit));
  pb::SQLQueryStartResult r;
  return c.Result(ctx.Client->SQL(c.ws()).ExecuteQuery(c.call(), sql, &r, opts), r);
}

// These four forward args unchanged, so their options and usage are those of the SQL words they
// call.
Err runSQLDescribeAlias(Context& ctx, const Args& args) { return runSQLServiceDescribeQuery(ctx, args); }
Err runSQLKillAlias(Context& ctx, const Args& args) { return runSQLServiceKillQuery(ctx, args); }
Err runSQLResultAlias(Context& ctx, const Args& args) { return runSQLServiceQueryResult(ctx, args); }
Err runSQLHistoryAlias(Context& ctx, const Args& args) { return runSQLServiceQueryHistory(ctx, args); }

Err runSQLMetaTablesAlias(Context& ctx, const Args& args) {
  // Example: --db sales becomes --db-name sales before meta-db-tables parses it.
  return runSQLServiceMetaDBTables(ctx, remapFlag(args, "db", "db-name"));
}

Args remapFlag(const Args& args, const std::string& from, const std::string& to) {
  const std::string oldFlag = "--" + from;
  const std::string newFlag = "--" + to;
  Args out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value is copied as is and skipped by ++i, so a value that itself reads --db is not
    // renamed.
    if (a == oldFlag && i + 1 < args.size()) {
      out.push_back(newFlag);
      out.push_back(args[++i]);
    } else if (a.starts_with(oldFlag + "=")) {
      // substr keeps the = and the value: --db=x becomes --db-name=x.
      out.push_back(newFlag + a.substr(oldFlag.size()));
    } else {
      out.push_back(a);
    }
  }
  return out;
}

}  // namespace dux::cli
