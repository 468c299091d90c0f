// The workspace and catalog handles: an ID and a name bound to a client,
// made without a request or found or created by name.
#ifndef DUX_SDK_HANDLES_H_
#define DUX_SDK_HANDLES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/call_context.h"
#include "product-sdk/catalog/info_option.h"
#include "product-sdk/errors.h"

namespace tidewell::sdk::product {
class DBConnectionResult;
}

namespace dux::sdk {

class Client;
class AgentHandle;
class AgentService;
class CatalogHandle;
class CatalogService;

/// A workspace handle: made from an ID without a request, or found or
/// created by name (EnsureWorkspace).
class WorkspaceHandle {
 public:
  WorkspaceHandle() = default;
  WorkspaceHandle(const Client* client, std::string id, std::string name)
      : client_(client), id_(std::move(id)), name_(std::move(name)) {}
  const std::string& ID() const { return id_; }
  const std::string& Name() const { return name_; }
  const Client* client() const { return client_; }
  CatalogService Catalog() const;
  AgentService Agents() const;
  /// One agent of this workspace by its code or its ID, made without a
  /// request or a check.
  AgentHandle AgentByCode(std::string agentCode) const;
  AgentHandle AgentByID(std::string agentID) const;
  /// The account's database connection for this workspace
  /// (AccountService::DBConnection with the handle's ID).
  Err DBConnection(const CallContext& ctx, ::tidewell::sdk::product::DBConnectionResult* out) const;
  /// The workspace's catalog named exactly name, created (with the options)
  /// when none is; ErrDuplicateName when two are. The handle refers to this
  /// workspace handle, which must outlive it.
  Err PrepareCatalog(const CallContext& ctx, const std::string& name, CatalogHandle* out,
                     const std::vector<CatalogInfoOption>& opts = {}) const;

 private:
  const Client* client_ = nullptr;
  std::string id_;
  std::string name_;
};

/// A catalog found or created by WorkspaceHandle::PrepareCatalog.
class CatalogHandle {
 public:
  CatalogHandle() = default;
  CatalogHandle(const WorkspaceHandle* workspace, int64_t id, std::string name)
      : workspace_(workspace), id_(id), name_(std::move(name)) {}
  int64_t ID() const { return id_; }
  const std::string& Name() const { return name_; }
  const WorkspaceHandle* workspace() const { return workspace_; }

 private:
  const WorkspaceHandle* workspace_ = nullptr;
  int64_t id_ = 0;
  std::string name_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_HANDLES_H_
