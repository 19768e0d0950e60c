// The device's lists of the records it created, linked through each
// record's next_tracked field: a record is on its list at most once.
#pragma once

template <typename T>
bool yolviw_list_has(const T *head, const T *item) {
  for (const T *at = head; at != nullptr; at = at->next_tracked)
    if (at == item) return true;
  return false;
}

template <typename T>
void yolviw_list_push(T **head, T *item) {
  if (yolviw_list_has(*head, item)) return;
  item->next_tracked = *head;
  *head = item;
}

template <typename T>
void yolviw_list_remove(T **head, T *item) {
  for (T **at = head; *at != nullptr; at = &(*at)->next_tracked) {
    if (*at != item) continue;
    *at = item->next_tracked;
    item->next_tracked = nullptr;
    return;
  }
}
