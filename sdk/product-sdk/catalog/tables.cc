// CatalogService: tables, data assets, file artifacts, folders and NL2SQL.
#include <iterator>
#include <string_view>

#include "product-sdk/catalog/catalog.h"
#include "product-sdk/catalog/internal.h"
#include "product-sdk/options.h"
#include "product-sdk/request_url.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using catalog_internal::idBody;
using catalog_internal::tableDataBody;
using catalog_internal::tableLookupBody;
using options_internal::applied;
namespace {

// The six member names a column object may carry, listed in the order TableColumnJSON writes them.
// columnMember returns an element of this array, so the comparisons in readColumn test against
// these exact spellings.
constexpr std::string_view kColumnMembers[] = {"name", "type", "is_pk", "comment", "precision", "default"};

// The declared member a key names: the exact name first, then a folded match.
std::string_view columnMember(const std::string& key) {
  constexpr size_t n = std::size(kColumnMembers);
  // MatchName returns an index into the array, or a value of n or more when no name matches. Per
  // the header's note, a key such as "Name" still resolves to "name".
  const size_t i = MatchName(n, key, [](size_t k) { return kColumnMembers[k]; });
  // An empty view tells readColumn to skip the member, so an unknown key is ignored rather than
  // refused.
  return i < n ? kColumnMembers[i] : std::string_view();
}

// The message names the value's kind, adds the literal text only when the value is a number, then
// names the member and the wanted type. For example, 3 given for is_pk gives "cannot unmarshal
// <kind> 3 into field TableColumn.is_pk of type bool".
Err cannotRead(const json::Value& v, std::string_view member, std::string_view type) {
  std::string what = json::KindName(v.kind);
  if (v.is_number()) what += " " + v.text;
  return Errorf("cannot unmarshal " + what + " into field TableColumn." + std::string(member) + " of type " +
                std::string(type));
}

Err readString(const json::Value& v, std::string_view member, std::string* out) {
  // Only a JSON string is accepted. A number or bool returns the error and leaves *out as it was.
  if (!v.is_string()) return cannotRead(v, member, "string");
  *out = v.text;
  return nullptr;
}

Err readColumn(const json::Value& v, TableColumn* c) {
  // A null element leaves the column exactly as it was made, so ReadTableColumns gets a zero
  // column for it. Members are handled in document order, so a later duplicate of a member
  // overwrites the earlier one.
  if (v.is_null()) return nullptr;
  if (!v.is_object()) {
    return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type TableColumn");
  }
  for (const auto& [key, value] : v.members) {
    std::string_view m = columnMember(key);
    if (m.empty()) continue;
    if (m == "is_pk") {
      // Null resets the flag to unset, so a later null undoes an earlier true.
      if (value.is_null()) {
        c->IsPK.reset();
      } else if (value.is_bool()) {
        c->IsPK = value.boolean;
      } else {
        return cannotRead(value, m, "bool");
      }
    } else if (m == "default") {
      // Any string, including the empty text, sets the value, which keeps the empty text distinct
      // from unset.
      if (value.is_null()) {
        c->Default.reset();
      } else {
        std::string s;
        if (auto e = readString(value, m, &s)) return e;
        c->Default = std::move(s);
      }
    } else if (m == "precision") {
      if (value.is_null()) {
        // Null empties the list, and continue moves on to the next member.
        c->Precision.clear();
        continue;
      }
      if (!value.is_array()) return cannotRead(value, m, "[]int64");
      // The list is cleared before the items are read, so a duplicate "precision" member replaces
      // the list instead of appending to it.
      c->Precision.clear();
      for (const json::Value& item : value.items) {
        int64_t n = 0;
        // A null item is kept as 0 rather than refused, so [10, null, 2] gives {10, 0, 2}. Any
        // other item that ToInt64 cannot read stops the whole read.
        if (!item.is_null() && !json::ToInt64(item, &n)) return cannotRead(item, m, "int64");
        c->Precision.push_back(n);
      }
    } else if (!value.is_null()) {
      std::string* field = m == "name" ? &c->Name : m == "type" ? &c->Type : &c->Comment;
      if (auto e = readString(value, m, field)) return e;
    }
  }
  return nullptr;
}

// Both members are always written, even when their text is empty.
json::Any columnLoadJSON(const ColumnLoadOption& l) {
  json::Any item = json::Any::Struct();
  item.Set("column", json::Any::String(l.Column));
  item.Set("data_from", json::Any::String(l.DataFrom));
  return item;
}

}  // namespace

json::Any TableColumnJSON(const TableColumn& c) {
  json::Any o = json::Any::Struct();
  // Name and type are written even when empty. SetGiven takes the other four members and, as the
  // TableColumn field notes describe, writes each one only when it is given.
  o.Set("name", json::Any::String(c.Name));
  o.Set("type", json::Any::String(c.Type));
  o.SetGiven({{"is_pk", &c.IsPK}, {"comment", &c.Comment}, {"precision", &c.Precision}, {"default", &c.Default}});
  return o;
}

Err ReadTableColumns(const json::Value& v, std::vector<TableColumn>* out) {
  // A null document gives an empty list rather than an error.
  if (v.is_null()) {
    out->clear();
    return nullptr;
  }
  if (!v.is_array()) {
    return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type []TableColumn");
  }
  // The columns are built in a local vector, so an error at any element returns with *out still
  // holding what it held before the call.
  std::vector<TableColumn> columns(v.items.size());
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (auto e = readColumn(v.items[i], &columns[i])) return e;
  }
  *out = std::move(columns);
  return nullptr;
}

namespace {

// A map, so the keys the data body adds land where they sort.
json::Any lookupBody(int64_t tableID, const tableLookupOptions& o) {
  // SetGiven leaves out "id" when tableID is 0. For example, tableID 0 with name "t" and database
  // ID 7 gives {"database_id":7,"name":"t"}.
  json::Any body = json::Any::Map();
  body.SetGiven(
      {{"id", &tableID}, {"name", &o.name}, {"database_id", &o.databaseID}, {"database_name", &o.databaseName}});
  return body;
}

}  // namespace

json::Any catalog_internal::tableLookupBody(int64_t tableID, const std::vector<TableLookupOption>& opts) {
  // applied runs each option in order on a fresh options value, so when two options set the same
  // field, the later one wins.
  return lookupBody(tableID, applied<tableLookupOptions>(opts));
}

json::Any catalog_internal::tableDataBody(int64_t tableID, const std::vector<TableDataOption>& opts) {
  auto o = applied<tableDataOptions>(opts);
  // tableDataOptions derives from tableLookupOptions, so the same value supplies the lookup keys.
  // Table 9 with page 2 and page size 50 gives {"id":9,"page":2,"page_size":50}.
  json::Any body = lookupBody(tableID, o);
  body.SetGiven({{"page", &o.page}, {"page_size", &o.pageSize}, {"preview_lines", &o.previewLines}});
  return body;
}

// --- tables ------------------------------------------------------------------

Err CatalogService::CreateTable(const CallContext& ctx, int64_t databaseID, const std::string& name,
                                const std::vector<TableColumn>& columns, pb::CatalogCreateTableResult* out,
                                const std::vector<CreateTableOption>& opts) const {
  // Checks run in this order: database ID, then name, then columns. The first one that fails
  // returns before anything is sent.
  if (databaseID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  if (columns.empty()) return ErrColumnsRequired;
  auto o = applied<createTableOptions>(opts);
  json::Any body = idBody("database_id", databaseID);
  body.Set("name", json::Any::String(name));
  body.Set("columns", json::ArrayOf(columns, TableColumnJSON));
  body.SetText("comment", o.comment);
  body.SetText("data_file_url", o.dataFileURL);
  if (!o.columnLoadOptions.empty()) {
    // The key is written only when the list has entries. Each entry carries both "column" and
    // "data_from".
    body.Set("column_load_options", json::ArrayOf(o.columnLoadOptions, columnLoadJSON));
  }
  // This Call overload clears out first and returns ErrWorkspaceRequired when the service has no
  // workspace ID.
  return ws_.Call(ctx, "POST", "/catalog/table/create", &body, out);
}

Err CatalogService::TableInfo(const CallContext& ctx, int64_t tableID, pb::CatalogTableInfoResult* out,
                              const std::vector<TableLookupOption>& opts) const {
  // No ID check here, because a table may be named by a name and a database instead.
  json::Any body = tableLookupBody(tableID, opts);
  return ws_.Call(ctx, "POST", "/catalog/table/info", &body, out);
}

Err CatalogService::MultiTableInfo(const CallContext& ctx, const std::optional<std::vector<int64_t>>& ids,
                                   pb::CatalogMultiTableInfoResult* out) const {
  json::Any body = json::Any::Map();
  // When no list is given, "ids" is sent as an explicit null rather than left out. A given list,
  // even an empty one, goes through IntArray.
  body.Set("ids", ids ? json::IntArray(*ids) : json::Any::Null());
  return ws_.Call(ctx, "POST", "/catalog/table/multi_info", &body, out);
}

Err CatalogService::DeleteTable(const CallContext& ctx, int64_t tableID) const {
  if (tableID == 0) return ErrIDRequired;
  json::Any body = idBody("id", tableID);
  return ws_.Call(ctx, "POST", "/catalog/table/delete", &body);
}

Err CatalogService::TableData(const CallContext& ctx, int64_t tableID, pb::CatalogTableDataResult* out,
                              const std::vector<TableDataOption>& opts) const {
  // Same body as PreviewTable; the two calls differ only in path.
  json::Any body = tableDataBody(tableID, opts);
  return ws_.Call(ctx, "POST", "/catalog/table/data", &body, out);
}

Err CatalogService::PreviewTable(const CallContext& ctx, int64_t tableID, pb::CatalogTableDataResult* out,
                                 const std::vector<TableDataOption>& opts) const {
  json::Any body = tableDataBody(tableID, opts);
  return ws_.Call(ctx, "POST", "/catalog/table/preview", &body, out);
}

Err CatalogService::DownloadTable(const CallContext& ctx, int64_t tableID, StreamResponse* out) const {
  if (tableID == 0) return ErrIDRequired;
  json::Any body = idBody("id", tableID);
  // The reply goes to the caller as a stream through DoDownload, not into a record.
  return ws_.DoDownload(ctx, "POST", "/catalog/table/download", &body, out);
}

Err CatalogService::TableExists(const CallContext& ctx, int64_t databaseID, const std::string& name,
                                pb::BoolDataResult* out) const {
  if (databaseID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  json::Any body = idBody("database_id", databaseID);
  body.Set("name", json::Any::String(name));
  return ws_.Call(ctx, "POST", "/catalog/table/exist", &body, out);
}

Err CatalogService::TableFullPath(const CallContext& ctx, int64_t tableID, pb::PathResult* out) const {
  if (tableID == 0) return ErrIDRequired;
  json::Any body = idBody("id", tableID);
  return ws_.Call(ctx, "POST", "/catalog/table/full_path", &body, out);
}

Err CatalogService::TruncateTable(const CallContext& ctx, int64_t tableID) const {
  if (tableID == 0) return ErrIDRequired;
  json::Any body = idBody("id", tableID);
  return ws_.Call(ctx, "POST", "/catalog/table/truncate", &body);
}

Err CatalogService::TableOverview(const CallContext& ctx, int64_t databaseID,
                                  pb::CatalogTableOverviewResult* out) const {
  if (databaseID == 0) return ErrIDRequired;
  // The database ID travels under "id" here, not under "database_id" as in CreateTable and
  // TableExists.
  json::Any body = idBody("id", databaseID);
  return ws_.Call(ctx, "POST", "/catalog/table/overview", &body, out);
}

// --- data assets and file artifacts --------------------------------------------

Err CatalogService::DataAsset(const CallContext& ctx, const std::string& assetID,
                              pb::CatalogDataAssetResolveResult* out) const {
  std::string id;
  // pathID turns the caller's ID into the path segment, or returns its error before any request is
  // made.
  if (auto e = pathID(assetID, &id)) return e;
  return ws_.Call(ctx, "GET", "/catalog/data-assets/" + id, nullptr, out);
}

Err CatalogService::BatchGetDataAssets(const CallContext& ctx, const std::vector<std::string>& rawFileIDs,
                                       pb::CatalogBatchGetDataAssetsResult* out) const {
  // An empty list is refused locally without a request.
  if (rawFileIDs.empty()) return ErrFileIDsRequired;
  json::Any body = json::Any::Map();
  body.Set("raw_file_ids", json::StringArray(rawFileIDs));
  return ws_.Call(ctx, "POST", "/catalog/data-assets/batch-get", &body, out);
}

Err CatalogService::FileDataAsset(const CallContext& ctx, const std::string& fileID,
                                  pb::CatalogDataAssetResolveResult* out) const {
  std::string id;
  if (auto e = pathID(fileID, &id)) return e;
  return ws_.Call(ctx, "GET", "/catalog/files/" + id + "/data-asset", nullptr, out);
}

Err CatalogService::FileArtifact(const CallContext& ctx, const std::string& fileID,
                                 pb::CatalogFileArtifactResult* out) const {
  std::string id;
  if (auto e = pathID(fileID, &id)) return e;
  return ws_.Call(ctx, "GET", "/catalog/file-artifacts/" + id, nullptr, out);
}

Err CatalogService::BatchResolveFileArtifacts(const CallContext& ctx, const std::vector<std::string>& fileIDs,
                                              pb::CatalogBatchResolveFileArtifactsResult* out) const {
  if (fileIDs.empty()) return ErrFileIDsRequired;
  json::Any body = json::Any::Map();
  body.Set("file_ids", json::StringArray(fileIDs));
  // The path ends in ":batchResolve" rather than in a slash-separated segment.
  return ws_.Call(ctx, "POST", "/catalog/file-artifacts:batchResolve", &body, out);
}

// --- folders -------------------------------------------------------------------

Err CatalogService::CreateFolder(const CallContext& ctx, int64_t parentVolumeID, int64_t databaseID,
                                 const std::string& name, pb::CreateFolderResult* out,
                                 const std::vector<CreateFolderOption>& opts) const {
  // Only the parent volume and the name are required. A databaseID of 0 is still sent as
  // "database_id":0.
  if (parentVolumeID == 0) return ErrVolumeIDRequired;
  if (name.empty()) return ErrNameRequired;
  auto o = applied<createFolderOptions>(opts);
  json::Any body = idBody("parent_volume_id", parentVolumeID);
  body.Set("database_id", json::Any::Int(databaseID));
  body.Set("name", json::Any::String(name));
  body.SetText("description", o.description);
  return ws_.Call(ctx, "POST", "/catalog/folder/create", &body, out);
}

Err CatalogService::UpdateFolder(const CallContext& ctx, int64_t folderID,
                                 const std::vector<UpdateFolderOption>& opts) const {
  if (folderID == 0) return ErrIDRequired;
  // With no options, the body is just {"id": folderID}.
  auto o = applied<updateFolderOptions>(opts);
  json::Any body = idBody("id", folderID);
  body.SetText("name", o.name);
  body.SetText("description", o.description);
  return ws_.Call(ctx, "POST", "/catalog/folder/update", &body);
}

Err CatalogService::DeleteFolder(const CallContext& ctx, int64_t folderID) const {
  if (folderID == 0) return ErrIDRequired;
  json::Any body = idBody("id", folderID);
  return ws_.Call(ctx, "POST", "/catalog/folder/delete", &body);
}

Err CatalogService::CleanFolder(const CallContext& ctx, int64_t folderID) const {
  // Same ID-only body as DeleteFolder; only the path differs.
  if (folderID == 0) return ErrIDRequired;
  json::Any body = idBody("id", folderID);
  return ws_.Call(ctx, "POST", "/catalog/folder/clean", &body);
}

// --- NL2SQL --------------------------------------------------------------------

Err CatalogService::RunNL2SQL(const CallContext& ctx, int64_t databaseID, const std::string& sql,
                              pb::CatalogNL2SQLRunResult* out) const {
  if (databaseID == 0) return ErrIDRequired;
  if (sql.empty()) return ErrSQLRequired;
  // The SQL text is sent as given; only emptiness is checked here.
  json::Any body = idBody("database_id", databaseID);
  body.Set("sql", json::Any::String(sql));
  return ws_.Call(ctx, "POST", "/catalog/nl2sql/run_sql", &body, out);
}

}  // namespace dux::sdk
