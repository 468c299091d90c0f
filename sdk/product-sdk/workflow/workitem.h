// The inputs of the workitem API service and dynamic-service calls of
// WorkflowService (workflow.h), their request bodies, and the result of a
// dynamic-service call.
//
// The inputs have no JSON names of their own: read from the command line, a
// member is filled by the JSON member of its own name in any letter case
// ("ServiceName", "servicename"), while "service_name" fills nothing and is
// ignored like any other unknown member.
#ifndef DUX_SDK_WORKFLOW_WORKITEM_H_
#define DUX_SDK_WORKFLOW_WORKITEM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"

namespace dux::sdk {

/// The settings of a publication; zero and empty mean not given.
struct WorkitemAPIServicePublishSpec {
  std::string Version;  // required
  std::string ComputeResourceID;
  int64_t TimeoutSeconds = 0;
  int64_t MaxConcurrency = 0;
  int64_t RateLimitPerMin = 0;

  /// ErrVersionRequired; nothing else is checked.
  Err Validate() const;
};

/// One invocation of a workitem API service; every member is required.
struct WorkitemAPIServiceInvokeSpec {
  std::string ServiceName;
  std::string Type;
  std::string Version;
  /// One JSON value as its text; the text null is a payload, "" none.
  std::string Payload;

  /// ErrServiceNameRequired, ErrTypeRequired, ErrVersionRequired, then
  /// ErrPayloadRequired.
  Err Validate() const;
};

/// One invocation of a dynamic service.
struct DynamicServiceInvokeSpec {
  std::string ServiceName;    // required
  std::string Payload;        // required; one JSON value as its text
  int32_t VersionNumber = 0;  // 0: no version

  /// ErrServiceNameRequired, then ErrPayloadRequired.
  Err Validate() const;
};

/// The outcome of a dynamic-service call, read with the plain reader (members
/// matched in any case, unknown ones ignored).
struct DynamicServiceInvokeResult {
  std::string CaseID;     // "case_id"
  std::string RunID;      // "run_id"
  std::string Status;     // "status"
  std::string Result;     // "result": any JSON value as its text
  std::string Error;      // "error"
  std::string ResultURL;  // "result_url"

  /// The printed form: each member under its JSON name, left out when empty;
  /// the result as the JSON value it holds.
  json::Any ToJSON() const;
};

// The JSON readers; source is the text v was parsed from (payloads and
// results are kept as their own text).
Err ReadWorkitemAPIServicePublishSpec(const json::Value& v, std::string_view source,
                                      WorkitemAPIServicePublishSpec* out);
Err ReadWorkitemAPIServiceInvokeSpec(const json::Value& v, std::string_view source, WorkitemAPIServiceInvokeSpec* out);
Err ReadDynamicServiceInvokeSpec(const json::Value& v, std::string_view source, DynamicServiceInvokeSpec* out);
Err ReadDynamicServiceInvokeResult(const json::Value& v, std::string_view source, DynamicServiceInvokeResult* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_WORKITEM_H_
