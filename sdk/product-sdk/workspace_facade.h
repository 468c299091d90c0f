// The workspace handle's own operations and Client::EnsureWorkspace (find a
// workspace by name, else create it). Client::Workspace and the handle type
// are declared in client.h; include this header for the types they use.
#ifndef DUX_SDK_WORKSPACE_FACADE_H_
#define DUX_SDK_WORKSPACE_FACADE_H_

#include "product-sdk/account.h"
#include "product-sdk/client.h"
#include "product-sdk/services_workspace.h"

#endif  // DUX_SDK_WORKSPACE_FACADE_H_
