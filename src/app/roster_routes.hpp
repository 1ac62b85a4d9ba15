#pragma once

// The roster edit routes: POST only, each a JSON body; edits are saved before
// the answer and reported to matching as pending afterwards.

#include "core/http.hpp"

namespace orvanta {

struct App;

void handleAddInstitution(App& app, const Request& req, Reply& reply);
void handleUpdateInstitution(App& app, const Request& req, Reply& reply);
void handleDeleteInstitution(App& app, const Request& req, Reply& reply);
void handleAddCollege(App& app, const Request& req, Reply& reply);
void handleUpdateCollege(App& app, const Request& req, Reply& reply);
void handleDeleteCollege(App& app, const Request& req, Reply& reply);
void handleAddDepartment(App& app, const Request& req, Reply& reply);
void handleUpdateDepartment(App& app, const Request& req, Reply& reply);
void handleDeleteDepartment(App& app, const Request& req, Reply& reply);
void handleAddFaculty(App& app, const Request& req, Reply& reply);
void handleUpdateFaculty(App& app, const Request& req, Reply& reply);
void handleDeleteFaculty(App& app, const Request& req, Reply& reply);
void handleToggle(App& app, const Request& req, Reply& reply);
void handleExpertiseTopic(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
