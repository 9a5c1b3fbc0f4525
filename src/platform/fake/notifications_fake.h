#pragma once
// Scripting the fake notifications. Each shown one is recorded as
// "notification <title>: <body>".

// Whether no daemon answers: showing then fails and availability is false.
void fake_notifications_unavailable(bool unavailable);
