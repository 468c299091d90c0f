// The input of export-task creation and the options of the export-task
// lists. The methods are members of ConnectorService (connector.h).
//
// The inputs have no JSON names of their own: read from the command line,
// their members match JSON members of the same name without regard to case.
// Their optional members count as set when present, even false or {}.
#ifndef DUX_SDK_CONNECTOR_EXPORT_H_
#define DUX_SDK_CONNECTOR_EXPORT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"
#include "product-sdk/plain.h"

namespace dux::sdk {

struct ExportTaskConfig {
  std::optional<bool> MergeTitleToText;
  std::optional<plain::AnyMap> DifyConfig;
  std::optional<plain::AnyMap> ZQConfig;
  std::optional<plain::AnyMap> S3Config;

  /// ErrConfigRequired when no member is present.
  Err Validate() const;
  /// The "config" object: each present member.
  json::Any Map() const;
};

/// The wire form of one file to export.
struct ExportFileParam {
  std::string FileID;                 // "file_id", always
  std::string RefFileID;              // "ref_file_id", when not empty
  std::string ParsedFileID;           // "parsed_file_id", when not empty
  std::vector<std::string> FullPath;  // "full_path", always
  bool IsRaw = false;                 // "is_raw", always

  json::Any ToJSON() const;
};

/// One file to export (the SDK input; distinct from the record of the same
/// name).
struct ExportTaskFile {
  std::string FileID;                                // required
  std::optional<std::vector<std::string>> FullPath;  // at least one segment
  std::optional<bool> IsRaw;                         // absent is false
  std::string RefFileID;
  std::string ParsedFileID;

  /// ErrFileIDRequired, then ErrPathInvalid.
  Err Param(ExportFileParam* out) const;
};

struct ExportTaskSpec {
  std::string ConnectorID;                           // "connector_id", required
  std::string Name;                                  // "task_name", required
  std::string ConnectorName;                         // "connector_name", required
  int64_t Type = 0;                                  // "type"; 0 is not given
  ExportTaskConfig Config;                           // "config"
  std::optional<std::vector<ExportTaskFile>> Files;  // "files", at least one

  /// The checks in order; the first failure wins.
  Err Validate() const;
  /// The request body, after Validate.
  Err Body(json::Any* out) const;
};

Err ReadExportTaskSpec(const json::Value& v, std::string_view source, ExportTaskSpec* out);

/// What both export lists take, under the same keys.
struct exportTaskPageOptions {
  std::optional<int64_t> limit;
  std::optional<int64_t> offset;
  std::optional<std::string> orderBy;
  std::optional<std::string> orderDirection;
  std::vector<int64_t> statuses;
};

struct exportTaskListOptions : exportTaskPageOptions {
  std::optional<std::string> connectorName;
  std::optional<std::string> taskID;
  std::optional<std::string> creator;
};
using ExportTaskListOption = std::function<void(exportTaskListOptions&)>;
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListLimit, int64_t, limit);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListOffset, int64_t, offset);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListConnectorName, std::string, connectorName);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListTaskID, std::string, taskID);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListOrderBy, std::string, orderBy);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListOrderDirection, std::string, orderDirection);
/// Replaces the list; an empty list sends nothing.
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListStatuses, std::vector<int64_t>, statuses);
DUX_SDK_OPTION(ExportTaskListOption, WithExportTaskListCreator, std::string, creator);

struct exportTaskFilesOptions : exportTaskPageOptions {};
using ExportTaskFilesOption = std::function<void(exportTaskFilesOptions&)>;
DUX_SDK_OPTION(ExportTaskFilesOption, WithExportTaskFilesLimit, int64_t, limit);
DUX_SDK_OPTION(ExportTaskFilesOption, WithExportTaskFilesOffset, int64_t, offset);
/// Replaces the list; an empty list sends nothing.
DUX_SDK_OPTION(ExportTaskFilesOption, WithExportTaskFilesStatuses, std::vector<int64_t>, statuses);
DUX_SDK_OPTION(ExportTaskFilesOption, WithExportTaskFilesOrderBy, std::string, orderBy);
DUX_SDK_OPTION(ExportTaskFilesOption, WithExportTaskFilesOrderDirection, std::string, orderDirection);

}  // namespace dux::sdk

#endif  // DUX_SDK_CONNECTOR_EXPORT_H_
