<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ChatTab</name>
    <message>
        <source>Show more</source>
        <translation>Показать ещё</translation>
    </message>
    <message>
        <source>New messages</source>
        <translation>Новые сообщения</translation>
    </message>
    <message>
        <source>Waiting to be sent</source>
        <translation>Ждёт отправки</translation>
    </message>
</context>
<context>
    <name>ConnectAttempt</name>
    <message>
        <source>The peer</source>
        <translation>Собеседник</translation>
    </message>
    <message>
        <source>%1 did not answer within %2 s.</source>
        <translation>%1 не ответил за %2 с.</translation>
    </message>
    <message>
        <source>%1 is gone: its app is not taking links.</source>
        <translation>%1 недоступен: его приложение не принимает подключения.</translation>
    </message>
    <message>
        <source>%1 did not answer.</source>
        <translation>%1 не ответил.</translation>
    </message>
    <message>
        <source>%1 cannot be reached on this network.</source>
        <translation>%1 недоступен в этой сети.</translation>
    </message>
    <message>
        <source>Could not connect to %1: %2.</source>
        <translation>Не удалось подключиться к %1: %2.</translation>
    </message>
    <message>
        <source>the peer</source>
        <translation>собеседнику</translation>
    </message>
</context>
<context>
    <name>ConsentPrompt</name>
    <message>
        <source>Incoming connection</source>
        <translation>Входящее подключение</translation>
    </message>
    <message>
        <source>Always accept this peer</source>
        <translation>Всегда принимать это устройство</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
</context>
<context>
    <name>DeviceListModel</name>
    <message>
        <source>Offline, last at %1</source>
        <translation>Не в сети, последний адрес %1</translation>
    </message>
</context>
<context>
    <name>DiscoveryScreen</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>This computer: %1</source>
        <translation>Этот компьютер: %1</translation>
    </message>
    <message>
        <source>host:port of a peer</source>
        <translation>адрес:порт устройства</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключиться</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Open the app on another device connected to the same Wi-Fi network</source>
        <translation>Откройте приложение на другом устройстве, которое подключено к той же сети WI-FI</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>Недавние</translation>
    </message>
</context>
<context>
    <name>DiscoveryScreenState</name>
    <message>
        <source>1 file waiting: choose a peer</source>
        <translation>1 файл ждёт отправки: выберите устройство</translation>
    </message>
    <message>
        <source>%1 files waiting: choose a peer</source>
        <translation>Файлов ждут отправки: %1. Выберите устройство</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Подключение к %1…</translation>
    </message>
    <message>
        <source>No peer answered at %1.</source>
        <translation>По адресу %1 никто не ответил.</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>порт %1</translation>
    </message>
    <message>
        <source>Check that the other device is on the same network as this one. Check that the firewall on both devices lets through UDP port %1, which finds peers, and TCP port %2, on which this app takes links.</source>
        <translation>Проверьте, что другое устройство подключено к той же сети, что и это. Проверьте, что брандмауэр на обоих устройствах пропускает UDP-порт %1, через который устройства находят друг друга, и TCP-порт %2, на котором это приложение принимает подключения.</translation>
    </message>
</context>
<context>
    <name>FileRowsModel</name>
    <message>
        <source>Waiting</source>
        <translation>Ожидает</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>Отправляется</translation>
    </message>
    <message>
        <source>Receiving</source>
        <translation>Принимается</translation>
    </message>
    <message>
        <source>Cancelled by the peer</source>
        <translation>Отменено собеседником</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Отменено</translation>
    </message>
    <message>
        <source>Not completed</source>
        <translation>Не завершено</translation>
    </message>
    <message>
        <source>file no longer there</source>
        <translation>файла больше нет</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>отправлен</translation>
    </message>
    <message>
        <source>received</source>
        <translation>получен</translation>
    </message>
    <message>
        <source>not saved</source>
        <translation>не сохранён</translation>
    </message>
    <message>
        <source>saved as %1</source>
        <translation>сохранён как %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/с</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>осталось %1 с</translation>
    </message>
    <message>
        <source>%1 min left</source>
        <translation>осталось %1 мин</translation>
    </message>
    <message>
        <source>%1 h left</source>
        <translation>осталось %1 ч</translation>
    </message>
    <message>
        <source>%1 h %2 min left</source>
        <translation>осталось %1 ч %2 мин</translation>
    </message>
</context>
<context>
    <name>FilesTab</name>
    <message>
        <source>Cancel</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Показать в папке</translation>
    </message>
    <message>
        <source>Save a copy</source>
        <translation>Сохранить копию</translation>
    </message>
</context>
<context>
    <name>InputBar</name>
    <message>
        <source>Type a message</source>
        <translation>Введите сообщение</translation>
    </message>
</context>
<context>
    <name>LinkConsent</name>
    <message>
        <source>An unknown peer at %1 wants to connect</source>
        <translation>Неизвестное устройство с адресом %1 хочет подключиться</translation>
    </message>
    <message>
        <source>%1 wants to connect</source>
        <translation>%1 хочет подключиться</translation>
    </message>
</context>
<context>
    <name>PeerAddress</name>
    <message>
        <source>Type the address and the port, as in 192.168.1.20:50123.</source>
        <translation>Введите адрес и порт, например 192.168.1.20:50123.</translation>
    </message>
    <message>
        <source>The port after the colon must be a number from 1 to 65535.</source>
        <translation>Порт после двоеточия должен быть числом от 1 до 65535.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is neither an IPv4 address nor a host name.</source>
        <translation>«%1» — не IPv4-адрес и не имя хоста.</translation>
    </message>
</context>
<context>
    <name>PeerLabels</name>
    <message>
        <source>Unknown device</source>
        <translation>Неизвестное устройство</translation>
    </message>
</context>
<context>
    <name>PeerSettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Имя устройства</translation>
    </message>
    <message>
        <source>The model of this computer</source>
        <translation>Модель этого компьютера</translation>
    </message>
    <message>
        <source>Peers see a new name from the next start of the app.</source>
        <translation>Новое имя станет видно другим после перезапуска приложения.</translation>
    </message>
    <message>
        <source>Ask before a peer connects</source>
        <translation>Спрашивать перед подключением устройства</translation>
    </message>
    <message>
        <source>Notify of texts and files that arrive in the background</source>
        <translation>Уведомлять о сообщениях и файлах, пришедших в фоне</translation>
    </message>
    <message>
        <source>Show the unread count on the status icon</source>
        <translation>Показывать число непрочитанных на значке в трее</translation>
    </message>
    <message>
        <source>Always accepted</source>
        <translation>Всегда принимаются</translation>
    </message>
    <message>
        <source>No peer yet</source>
        <translation>Пока нет устройств</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Забыть</translation>
    </message>
</context>
<context>
    <name>TransferController</name>
    <message>
        <source>Sending %1: %2 of %3</source>
        <translation>Отправка %1: %2 из %3</translation>
    </message>
    <message>
        <source>Receiving %1: %2 of %3</source>
        <translation>Получение %1: %2 из %3</translation>
    </message>
    <message>
        <source>%1 cancelled by the peer</source>
        <translation>%1 отменён собеседником</translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation>%1 отменён</translation>
    </message>
    <message>
        <source>%1 not sent</source>
        <translation>%1 не отправлен</translation>
    </message>
    <message>
        <source>%1 not received</source>
        <translation>%1 не получен</translation>
    </message>
</context>
<context>
    <name>TransferScreen</name>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Clear conversation</source>
        <translation>Очистить переписку</translation>
    </message>
    <message>
        <source>Auto-save</source>
        <translation>Автосохранение</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Чат</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Connect again</source>
        <translation>Подключиться снова</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Drop files to send them</source>
        <translation>Отпустите файлы, чтобы отправить их</translation>
    </message>
</context>
<context>
    <name>TransferScreenState</name>
    <message>
        <source>Saved to %1 as %2</source>
        <translation>Сохранено в %1 как %2</translation>
    </message>
    <message>
        <source>Could not auto-save %1: %2.</source>
        <translation>Не удалось автоматически сохранить %1: %2.</translation>
    </message>
    <message>
        <source>The peer</source>
        <translation>Собеседник</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>%1 отключился</translation>
    </message>
    <message>
        <source>Link lost: the connection broke</source>
        <translation>Связь потеряна: соединение прервано</translation>
    </message>
    <message>
        <source>Link lost: %1 does not take links from this device</source>
        <translation>Связь потеряна: %1 не принимает подключения от этого устройства</translation>
    </message>
    <message>
        <source>Link lost: %1 is busy with another link, try again later</source>
        <translation>Связь потеряна: %1 занят другим подключением, попробуйте позже</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Copy every received file to %1</source>
        <translation>Копировать каждый полученный файл в %1</translation>
    </message>
    <message>
        <source>Copy every received file to the downloads folder</source>
        <translation>Копировать каждый полученный файл в папку загрузок</translation>
    </message>
    <message>
        <source>send the files</source>
        <translation>отправить файлы</translation>
    </message>
    <message>
        <source>switch auto-save</source>
        <translation>переключить автосохранение</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Could not copy the line: the clipboard refused it.</source>
        <translation>Не удалось скопировать строку: буфер обмена её не принял.</translation>
    </message>
    <message>
        <source>save %1</source>
        <translation>сохранить %1</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Could not %1: %2.</source>
        <translation>Не удалось %1: %2.</translation>
    </message>
    <message>
        <source>Folders cannot be sent: %1. Send the files in it.</source>
        <translation>Папки отправить нельзя: %1. Отправьте файлы из неё.</translation>
    </message>
    <message>
        <source>Only files on this computer can be sent: %1.</source>
        <translation>Отправлять можно только файлы с этого компьютера: %1.</translation>
    </message>
    <message>
        <source>open %1</source>
        <translation>открыть %1</translation>
    </message>
    <message>
        <source>show %1</source>
        <translation>показать %1</translation>
    </message>
    <message>
        <source>Could not %1: the file is no longer there.</source>
        <translation>Не удалось %1: файла больше нет.</translation>
    </message>
    <message>
        <source>Link ended: a file in flight was cancelled</source>
        <translation>Соединение завершено: передача файла отменена</translation>
    </message>
</context>
</TS>
