#pragma once
// kelvane-cli records: where the car records are and what waits to be sent to a workshop's server.
//
//   kelvane-cli records status          where the records are, whether the server is reached now,
//                                       how many of this laptop's writes wait to be sent
//   kelvane-cli records sync            reaches the server, sends what waits, takes its cars
//   kelvane-cli records copy --to URL   this laptop's records file into a workshop's server: every
//                                       car, visit, entry, event, report and image once (a second
//                                       copy adds nothing; a plate the server has as another car
//                                       becomes that car)
//
// The records are the ones --records names, else the user's options', else this laptop's file.
// status and sync print "records: WHERE", "reached: yes|no (why)", "waiting: N" and what the fitter
// should know (a car another laptop added too, details changed on another laptop), one a line.
// Exit codes: 0 done (the server reached and nothing waits; a file always), 2 bad input or records
// that cannot be opened (copy: a failure, nothing of the failed part kept), 4 the server not
// reached or writes still waiting.

#include <QString>
#include <QStringList>

namespace kelvane {

// `args`: what follows "records"; `location`: --records, empty when not given.
int recordsCommand(const QStringList &args, const QString &location);

} // namespace kelvane
