/*
 * Declares the functions that fill the router with the service's endpoints, with forward
 * declarations in place of the heavier headers. Handlers may keep a reference to the context, as
 * the release routes do, so it must outlive the router's use.
 */
#pragma once

class ApiRouter;
struct ServiceContext;

// Each area of the service adds its routes here; ServiceServer calls them all.
void addAccountRoutes(ApiRouter &router, ServiceContext &context);
void addWechatRoutes(ApiRouter &router, ServiceContext &context);
void addUploadRoutes(ApiRouter &router, ServiceContext &context);
void addBillingRoutes(ApiRouter &router, ServiceContext &context);
void addNoticeRoutes(ApiRouter &router, ServiceContext &context);
void addCatalogRoutes(ApiRouter &router, ServiceContext &context);
void addSupportRoutes(ApiRouter &router, ServiceContext &context);
void addDashboardRoutes(ApiRouter &router, ServiceContext &context);
void addAdminRoutes(ApiRouter &router, ServiceContext &context);
void addImageGatewayRoutes(ApiRouter &router, ServiceContext &context);
void addChatGatewayRoutes(ApiRouter &router, ServiceContext &context);
void addVideoGatewayRoutes(ApiRouter &router, ServiceContext &context);
// Adds nothing when options.releaseDir is empty.
void addReleaseRoutes(ApiRouter &router, ServiceContext &context);
