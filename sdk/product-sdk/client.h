// The SDK Client: endpoint, credentials, request time-out, role mappings, and
// the request functions every service method ends in.
#ifndef DUX_SDK_CLIENT_H_
#define DUX_SDK_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/call_context.h"
#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/response.h"
#include "product-sdk/transport.h"

namespace google::protobuf {
class Message;
}

namespace dux::sdk {

class Client;
class WorkspaceHandle;
class AccountService;
class AgentService;
class CatalogService;
class ComputeService;
class ConnectorService;
class DashboardService;
class DataShareService;
class IAMService;
class ModelService;
class KnowledgeService;
class SQLService;
class WorkspaceService;
class WorkspaceMemberService;
class WorkflowService;

/// Receives each outgoing request once the credential, workspace, Accept,
/// Content-Type and custom headers are set. After the modifiers the
/// workspace and role headers are set anew from the request's scope, so a
/// modifier sees the workspace but cannot change either header.
using RequestModifier = std::function<void(HttpRequest&)>;

/// The most of an error reply that is read: its message is in the first
/// bytes, and the rest would only cost memory and time. A longer body is
/// judged by this prefix alone.
inline constexpr size_t kMaxErrorBodyBytes = size_t{1} << 20;
/// The largest successful reply read whole. Real replies stay far below
/// (the largest lists and query pages are tens of megabytes); a larger one
/// is refused instead of growing until memory runs out.
inline constexpr size_t kMaxReplyBytes = size_t{1} << 30;

/// Construction settings; the target of every Option.
struct ClientSettings {
  std::string apiKey;
  std::string token;
  std::string sessionCookie;
  std::chrono::nanoseconds timeout = std::chrono::seconds(60);
  std::shared_ptr<HttpClient> httpClient;
  std::vector<RequestModifier> requestModifiers;
  std::map<std::string, std::string> customHeaders;
  std::vector<std::pair<std::string, std::string>> workspaceCurrentRole;  // (workspace, role)
};

using Option = std::function<void(ClientSettings&)>;

Option WithAPIKey(std::string apiKey);
Option WithTimeout(std::chrono::nanoseconds timeout);
Option WithWorkspaceCurrentRoleID(std::string workspaceID, std::string roleID);
// Settings the product's own command line never uses; for SDK callers and tests.
Option WithBearerToken(std::string token);
Option WithSessionCookie(std::string cookie);
Option WithHTTPClient(std::shared_ptr<HttpClient> client);
Option WithRequestModifier(RequestModifier modifier);
Option WithHeader(std::string name, std::string value);

/// Query options taken by list and lookup calls.
struct QueryOptions {
  bool present = false;
  std::map<std::string, std::string> values;
};
using QueryOption = std::function<void(QueryOptions&)>;
QueryOption WithQueryParam(std::string key, std::string value);
QueryOption WithPage(int64_t page);
QueryOption WithPageSize(int64_t pageSize);
QueryOption WithWorkspaceNameFilter(std::string name);

/// A raw request body: an in-memory buffer (sent with its length), a stream
/// of unknown length (sent chunked) or a source read as it is sent (chunked
/// when it cannot tell its size). None means no body.
///
/// A stream or source body is bounded by the client's time-out only while it
/// stalls: the exchange fails with ErrTimeout once no byte has moved for that
/// long, however long the whole transfer takes.
struct RawBody {
  const std::string* buffer = nullptr;
  std::istream* stream = nullptr;
  BodySource* source = nullptr;
};

/// The open response of a stream or download request; the caller closes Body.
struct StreamResponse {
  int StatusCode = 0;
  std::map<std::string, std::vector<std::string>> Header;
  std::unique_ptr<BodyReader> Body;
};

class Client {
 public:
  static Err New(const std::string& productEndpoint, std::vector<Option> options, std::unique_ptr<Client>* out);
  static Err NewWithPersonalAccessToken(const std::string& productEndpoint, const std::string& personalAccessToken,
                                        std::vector<Option> options, std::unique_ptr<Client>* out);
  Err Close() { return nullptr; }

  const std::string& endpoint() const { return endpoint_; }
  std::chrono::nanoseconds timeout() const { return timeout_; }

  // Service handles, made per call without a request or a check.
  WorkspaceService Workspaces() const;
  AccountService Account() const;
  AgentService Agents(std::string workspaceID) const;
  CatalogService Catalog(std::string workspaceID) const;
  ComputeService Compute(std::string workspaceID) const;
  ConnectorService Connectors(std::string workspaceID) const;
  DashboardService Dashboard(std::string workspaceID) const;
  DataShareService DataShare(std::string workspaceID) const;
  IAMService IAM(std::string workspaceID) const;
  ModelService Models(std::string workspaceID) const;
  KnowledgeService Knowledge(std::string workspaceID) const;
  SQLService SQL(std::string workspaceID) const;
  WorkspaceMemberService WorkspaceMembers(std::string workspaceID) const;
  WorkflowService Workflows(std::string workspaceID) const;

  Err Workspace(const std::string& workspaceID, WorkspaceHandle* out) const;
  Err EnsureWorkspace(const CallContext& ctx, const std::string& name, WorkspaceHandle* out) const;

  // The call convention of every service method: one JSON request, its
  // result a product record (decoded as RecordTarget says) or a target of the
  // area's own; without a result the response data is not read.
  //   return ws_.Call(ctx, "POST", "/catalog/info", &body, out);
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
           google::protobuf::Message* out) const {
    return CallScoped(ctx, method, path, "", body, out);
  }
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
           ResultTarget* out) const {
    return Do(ctx, method, path, "", body, out);
  }
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path,
           const json::Any* body = nullptr) const {
    return Do(ctx, method, path, "", body, nullptr);
  }
  Err CallScoped(const CallContext& ctx, std::string_view method, const std::string& path,
                 const std::string& workspaceID, const json::Any* body, google::protobuf::Message* out) const;

  // Request functions. An empty workspaceID means an unscoped call.
  /// JSON request: body written with the plain JSON writer (none when null),
  /// the response unwrapped from its envelope into result (may be null).
  Err Do(const CallContext& ctx, std::string_view method, const std::string& path, const std::string& workspaceID,
         const json::Any* body, ResultTarget* result) const;
  /// Raw request: a ready body with a caller-given content type and accept.
  Err DoRaw(const CallContext& ctx, std::string_view method, const std::string& path, const std::string& workspaceID,
            RawBody body, const std::string& contentType, const std::string& accept, ResultTarget* result) const;
  /// Stream or download request: returns the open response.
  Err DoStreamWithAccept(const CallContext& ctx, std::string_view method, const std::string& path,
                         const std::string& workspaceID, const json::Any* body, const std::string& accept,
                         StreamResponse* out) const;
  Err DoStream(const CallContext& ctx, std::string_view method, const std::string& path, const std::string& workspaceID,
               const json::Any* body, StreamResponse* out) const {
    return DoStreamWithAccept(ctx, method, path, workspaceID, body, "text/event-stream", out);
  }

  std::string productURL(const std::string& path) const { return endpoint_ + path; }

 private:
  Client() = default;
  Err DoOnce(const CallContext& ctx, std::string_view method, const std::string& path, const std::string& workspaceID,
             const json::Any* body, ResultTarget* result) const;
  /// The request shared by every request function: the JSON body (if any),
  /// the method (GET when empty) and the URL.
  Err newRequest(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
                 const char* createWrap, HttpRequest* req) const;
  /// Sends once, reads the whole body and hands it to the envelope or the
  /// error mapping.
  Err Exchange(HttpRequest& req, const char* readWrap, ResultTarget* result) const;
  void applyAuth(HttpRequest& req) const;
  /// Sets every header of a request in order (credentials, workspace,
  /// Accept and Content-Type when not empty, custom headers, modifiers, the
  /// workspace scope last) and refuses a header value that holds a control
  /// character, which could forge headers on the wire.
  Err applyHeaders(HttpRequest& req, const std::string& workspaceID, const std::string& accept,
                   const std::string& contentType) const;
  void applyWorkspaceScope(Headers& headers, const std::string& workspaceID) const;

  std::string endpoint_;
  std::string apiKey_;
  std::string token_;
  std::string sessionCookie_;
  std::chrono::nanoseconds timeout_{0};
  std::shared_ptr<HttpClient> httpClient_;
  std::vector<RequestModifier> requestModifier_;
  std::map<std::string, std::string> customHeaders_;
  std::map<std::string, std::string> workspaceCurrentRoleIDs_;
  bool personalAccessToken_ = false;
};

/// The {client, workspace ID} pair inside every workspace-scoped service
/// handle; each request function refuses an empty workspace ID before
/// anything is sent.
class workspaceService {
 public:
  workspaceService(const Client* client, std::string workspaceID)
      : client_(client), workspaceID_(std::move(workspaceID)) {}

  /// Client::Call, scoped to the handle's workspace.
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
           google::protobuf::Message* out) const;
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
           ResultTarget* out) const;
  Err Call(const CallContext& ctx, std::string_view method, const std::string& path,
           const json::Any* body = nullptr) const;
  Err DoRaw(const CallContext& ctx, std::string_view method, const std::string& path, RawBody body,
            const std::string& contentType, const std::string& accept, ResultTarget* result) const;
  Err DoStream(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
               StreamResponse* out) const;
  Err DoDownload(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
                 StreamResponse* out) const;

  const Client* client() const { return client_; }
  const std::string& workspaceID() const { return workspaceID_; }

 private:
  const Client* client_;
  std::string workspaceID_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_CLIENT_H_
