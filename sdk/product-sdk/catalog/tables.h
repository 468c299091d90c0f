// Request types and call options of the CatalogService table and folder
// methods. The methods themselves are members of CatalogService
// (catalog.h).
#ifndef DUX_SDK_CATALOG_TABLES_H_
#define DUX_SDK_CATALOG_TABLES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk {

/// One column of a table to create.
struct TableColumn {
  std::string Name;
  std::string Type;
  /// Sent only when set; a set false is sent as false.
  std::optional<bool> IsPK;
  std::string Comment;             // sent only when not empty
  std::vector<int64_t> Precision;  // sent only when not empty
  /// Sent only when set; a set empty text is sent.
  std::optional<std::string> Default;
};

/// The column as a request object: "name", "type", "is_pk", "comment",
/// "precision", "default", in that order.
json::Any TableColumnJSON(const TableColumn& c);

/// Reads an array of columns as the plain reader does: member names matched
/// without regard to case, unknown members ignored, a null document or
/// element giving an empty list or a zero column.
Err ReadTableColumns(const json::Value& v, std::vector<TableColumn>* out);

/// Where the data of one column of a table created from a data file comes from.
struct ColumnLoadOption {
  std::string Column;
  std::string DataFrom;
};

struct createTableOptions {
  std::optional<std::string> comment;
  std::optional<std::string> dataFileURL;
  std::vector<ColumnLoadOption> columnLoadOptions;
};
using CreateTableOption = std::function<void(createTableOptions&)>;
DUX_SDK_OPTION(CreateTableOption, WithCreateTableComment, std::string, comment);
DUX_SDK_OPTION(CreateTableOption, WithCreateTableDataFileURL, std::string, dataFileURL);
/// Replaces the whole list; an empty list sends nothing.
DUX_SDK_OPTION(CreateTableOption, WithCreateTableColumnLoadOptions, std::vector<ColumnLoadOption>, columnLoadOptions);

struct tableLookupOptions {
  std::optional<std::string> name;
  std::optional<int64_t> databaseID;
  std::optional<std::string> databaseName;
};
using TableLookupOption = std::function<void(tableLookupOptions&)>;
DUX_SDK_OPTION(TableLookupOption, WithTableLookupName, std::string, name);
DUX_SDK_OPTION(TableLookupOption, WithTableLookupDatabaseID, int64_t, databaseID);
DUX_SDK_OPTION(TableLookupOption, WithTableLookupDatabaseName, std::string, databaseName);

/// A table's data is looked up the way the table is, and paged.
struct tableDataOptions : tableLookupOptions {
  std::optional<int64_t> page;
  std::optional<int64_t> pageSize;
  std::optional<int64_t> previewLines;
};
using TableDataOption = std::function<void(tableDataOptions&)>;
DUX_SDK_OPTION(TableDataOption, WithTableDataPage, int64_t, page);
DUX_SDK_OPTION(TableDataOption, WithTableDataPageSize, int64_t, pageSize);
DUX_SDK_OPTION(TableDataOption, WithTableDataName, std::string, name);
DUX_SDK_OPTION(TableDataOption, WithTableDataDatabaseID, int64_t, databaseID);
DUX_SDK_OPTION(TableDataOption, WithTableDataDatabaseName, std::string, databaseName);
DUX_SDK_OPTION(TableDataOption, WithTableDataPreviewLines, int64_t, previewLines);

struct createFolderOptions {
  std::optional<std::string> description;
};
using CreateFolderOption = std::function<void(createFolderOptions&)>;
DUX_SDK_OPTION(CreateFolderOption, WithCreateFolderDescription, std::string, description);

struct updateFolderOptions {
  std::optional<std::string> name;
  std::optional<std::string> description;
};
using UpdateFolderOption = std::function<void(updateFolderOptions&)>;
DUX_SDK_OPTION(UpdateFolderOption, WithUpdateFolderName, std::string, name);
DUX_SDK_OPTION(UpdateFolderOption, WithUpdateFolderDescription, std::string, description);

}  // namespace dux::sdk

#endif  // DUX_SDK_CATALOG_TABLES_H_
