<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>Autostart</name>
    <message>
        <source>ログイン時に起動できません: プログラムのパス %1 に「%」か改行などの制御文字が含まれています</source>
        <translation>Cannot start at login: the program&apos;s path %1 contains &quot;%&quot; or a control character such as a line break</translation>
    </message>
    <message>
        <source>%1 を削除できません</source>
        <translation>Cannot remove %1</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>使い方: %1 [--tray | --pair]
Wii リモコンを、地球儀のプログラムのためのキーボードにします。

  --tray     通知領域で起動し、リモコンをつなぐか、リモコンを待ちます
  --pair     Wii リモコンを登録します: 言われたら赤い SYNC ボタンを押してください
  --help     この説明を表示して終了します
  --version  版を表示して終了します

Qt 自身のオプション (-platform、-style、-display、-session) は Qt が受け取ります。
それ以外の引数は無視します。
</source>
        <translation>Usage: %1 [--tray | --pair]
Turns a Wii Remote into a keyboard for a virtual globe.

  --tray     start in the notification area with the remote linked, or waiting for it
  --pair     pair a Wii Remote: press its red SYNC button when asked
  --help     show this text and exit
  --version  show the version and exit

Qt&apos;s own options (-platform, -style, -display, -session) are taken as Qt takes them;
any other argument is ignored.
</translation>
    </message>
</context>
<context>
    <name>DesktopKeyStrokeSink</name>
    <message>
        <source>キー入力を送れないため、リモコンを押しても何も入力されません。

このプログラムは %1 を通してキーを入力しますが、%1 を使えません: %2。
このプログラムのパッケージをインストールする(そのudevルールで、ログイン中のユーザーが %1 を使えるようになります)か、&quot;sudo modprobe uinput&quot; でモジュールを読み込んでから、ログインし直してください。

X11のセッションに入力することもできますが、見つかりません: %3。</source>
        <translation>Key strokes cannot be sent, so the remote would type nothing.

The program types through %1, which it cannot use: %2.
Install the program&apos;s package (its udev rule gives the logged-in user access to %1), or load the module with &quot;sudo modprobe uinput&quot;, then log out and in again.

It can also type into an X11 session, but none was found: %3.</translation>
    </message>
    <message>
        <source>Xのディスプレイが設定されていません</source>
        <translation>no X display is set</translation>
    </message>
</context>
<context>
    <name>DriverKeys</name>
    <message>
        <source>udevルールでユーザーにアクセスを許可するか、デバイスを所有するグループ(多くは &quot;input&quot;)にユーザーを加えてから、デバイスを接続し直してください</source>
        <translation>give your user access to it with a udev rule, or add your user to the group that owns it (often &quot;input&quot;), then connect the device again</translation>
    </message>
    <message>
        <source>別のプログラムがデバイスを使っています。そのプログラムを閉じてから、もう一度試してください</source>
        <translation>another program is holding it, so close that program and try again</translation>
    </message>
    <message>
        <source>デバイスを接続し直して、もう一度試してください</source>
        <translation>connect the device again and retry</translation>
    </message>
    <message>
        <source>、</source>
        <translation> and </translation>
    </message>
    <message>
        <source>%1 のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。%2。</source>
        <translation>The system&apos;s own driver may still type keys for this device because %1; %2.</translation>
    </message>
</context>
<context>
    <name>PairDialog</name>
    <message>
        <source>Wiiリモコンの登録</source>
        <translation>Pair a Wii Remote</translation>
    </message>
    <message>
        <source>登録済みのリモコン</source>
        <translation>Remotes already paired</translation>
    </message>
    <message>
        <source>エラー名: %1</source>
        <translation>Error name: %1</translation>
    </message>
    <message>
        <source>%1 の登録を解除しました</source>
        <translation>Removed the pairing of %1</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>すべて選択(&amp;A)</source>
        <translation>Select &amp;all</translation>
    </message>
    <message>
        <source>登録を解除(&amp;R)</source>
        <translation>&amp;Remove pairing</translation>
    </message>
    <message>
        <source>もう一度(&amp;A)</source>
        <translation>Try &amp;again</translation>
    </message>
    <message>
        <source>中止(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>%1 の登録を解除しますか?
もう一度使うには、ペアリングし直すことになります。</source>
        <translation>Remove the pairing of %1?
To use it again, you will have to pair it again.</translation>
    </message>
    <message>
        <source>解除する(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>解除しない(&amp;N)</source>
        <translation>&amp;Keep</translation>
    </message>
    <message>
        <source>%1 はもう登録されていません</source>
        <translation>%1 is no longer paired</translation>
    </message>
    <message>
        <source>デスクトップの Bluetooth 設定か、次のコマンドで削除してください:
  bluetoothctl remove %1
%2 の登録を解除できませんでした。
%3
エラー名: %4</source>
        <translation>Remove it in the desktop&apos;s Bluetooth settings, or with this command:
  bluetoothctl remove %1
The pairing of %2 could not be removed.
%3
Error name: %4</translation>
    </message>
</context>
<context>
    <name>RemotePairing</name>
    <message>
        <source>Bluetooth の準備をしています…</source>
        <translation>Getting Bluetooth ready…</translation>
    </message>
    <message>
        <source>電池ぶたの中の赤い SYNC ボタンを押してください</source>
        <translation>Press the red SYNC button under the battery cover</translation>
    </message>
    <message>
        <source>まだ見つかりません。もう一度 SYNC ボタンを押してください</source>
        <translation>Nothing found yet. Press the SYNC button again</translation>
    </message>
    <message>
        <source>見つかりました: %1 (%2)</source>
        <translation>Found: %1 (%2)</translation>
    </message>
    <message>
        <source>ペアリングしています…</source>
        <translation>Pairing…</translation>
    </message>
    <message>
        <source>接続しています…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>接続しました: %1 (%2)</source>
        <translation>Connected: %1 (%2)</translation>
    </message>
    <message>
        <source>リモコンが使えるようになりました</source>
        <translation>The remote is ready</translation>
    </message>
    <message>
        <source>失敗しました</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1 の登録を Bluetooth から削除しました</source>
        <translation>%1 was removed from Bluetooth</translation>
    </message>
    <message>
        <source>システムの D-Bus を起動してから、もう一度試してください:
  sudo systemctl start dbus
Bluetooth のサービス (BlueZ) にはシステムの D-Bus を通して問い合わせますが、D-Bus につながりませんでした。</source>
        <translation>Start the system D-Bus, then try again:
  sudo systemctl start dbus
The Bluetooth service (BlueZ) is asked through the system D-Bus, which could not be reached.</translation>
    </message>
    <message>
        <source>Bluetooth のサービス (BlueZ) を起動してから、もう一度試してください:
  sudo systemctl enable --now bluetooth
Bluetooth のサービスが動いていません。</source>
        <translation>Start the Bluetooth service (BlueZ), then try again:
  sudo systemctl enable --now bluetooth
The Bluetooth service is not running.</translation>
    </message>
    <message>
        <source>しばらくしてから、もう一度試してください。続くときは、下のエラー名を添えて報告してください。
Bluetooth のサービス (BlueZ) に問い合わせられませんでした。</source>
        <translation>Wait a moment, then try again. If it goes on, report it with the error name below.
The Bluetooth service (BlueZ) could not be asked.</translation>
    </message>
    <message>
        <source>Bluetooth アダプターを差し込むか、デスクトップの Bluetooth 設定 (GNOME の「設定」→「Bluetooth」、KDE の「システム設定」→「Bluetooth」) で Bluetooth を有効にしてから、もう一度試してください。
Bluetooth アダプターが見つかりません。</source>
        <translation>Plug in a Bluetooth adapter, or turn Bluetooth on in the desktop&apos;s Bluetooth settings (GNOME: Settings → Bluetooth; KDE: System Settings → Bluetooth), then try again.
No Bluetooth adapter found.</translation>
    </message>
    <message>
        <source>bluetooth グループに入り、ログインし直してから、もう一度試してください:
  sudo adduser $USER bluetooth
Bluetooth アダプターを入れる権限がありません。</source>
        <translation>Join the bluetooth group, log in again, then try again:
  sudo adduser $USER bluetooth
You are not allowed to switch the Bluetooth adapter on.</translation>
    </message>
    <message>
        <source>デスクトップの Bluetooth 設定で Bluetooth を有効にするか、無線が止められていれば次のコマンドで解除してから、もう一度試してください:
  rfkill unblock bluetooth
Bluetooth アダプターを入れられませんでした。</source>
        <translation>Turn Bluetooth on in the desktop&apos;s Bluetooth settings or, if the radio is blocked, unblock it with this command, then try again:
  rfkill unblock bluetooth
The Bluetooth adapter could not be switched on.</translation>
    </message>
    <message>
        <source>ほかの Bluetooth のプログラムがペアリングしていれば閉じてから、もう一度試してください。
ペアリング用のエージェントを BlueZ に登録できませんでした。</source>
        <translation>If another Bluetooth program is pairing, close it, then try again.
The pairing agent could not be registered with BlueZ.</translation>
    </message>
    <message>
        <source>ほかの Bluetooth のプログラムが検索していれば止めてから、もう一度試してください。
リモコンの検索を始められませんでした。</source>
        <translation>If another Bluetooth program is searching, stop it, then try again.
The search for the remote could not be started.</translation>
    </message>
    <message>
        <source>デスクトップの Bluetooth 設定でこのリモコンを削除してから、もう一度試してください。
以前の登録を解除できませんでした。</source>
        <translation>Remove this remote in the desktop&apos;s Bluetooth settings, then try again.
The earlier pairing could not be removed.</translation>
    </message>
    <message>
        <source>一覧から登録を解除し、もう一度 SYNC ボタンを押してください。
リモコンが認証を受け付けませんでした。ほかの機械 (Wii 本体や別のコンピューター) との登録が残っていることがあります。</source>
        <translation>Remove its pairing in the list and press the SYNC button again.
The remote refused the authentication. It may still be paired with another machine (a Wii or another computer).</translation>
    </message>
    <message>
        <source>リモコンをコンピューターに近づけ、電池を確かめて、もう一度 SYNC ボタンを押してください。
リモコンに届きませんでした。</source>
        <translation>Bring the remote closer to the computer, check its batteries and press the SYNC button again.
The remote could not be reached.</translation>
    </message>
    <message>
        <source>もう一度 SYNC ボタンを押してください。
リモコンとのペアリングに失敗しました。</source>
        <translation>Press the SYNC button again.
Pairing with the remote failed.</translation>
    </message>
    <message>
        <source>bluez パッケージを入れ直すか、bluetoothctl でペアリングしてください:
  sudo apt install --reinstall bluez
BlueZ がリモコンの PIN を求めてきました。BlueZ の Wii リモコン用プラグイン (wiimote) が入っていないか、働いていません。</source>
        <translation>Reinstall the bluez package, or pair with bluetoothctl:
  sudo apt install --reinstall bluez
BlueZ asked for the remote&apos;s PIN: BlueZ&apos;s Wii Remote plugin (wiimote) is missing or did not act.</translation>
    </message>
    <message>
        <source>Wii リモコンの SYNC ボタンを押して、もう一度試してください。
%1 (%2) は Wii リモコンではありません: 装置のクラスは 0x%3、装置 ID (Modalias) は「%4」、HID サービスは%5。この装置にはつなぎません。</source>
        <translation>Press the SYNC button of a Wii Remote, then try again.
%1 (%2) is not a Wii Remote: its device class is 0x%3, its device ID (Modalias) is &quot;%4&quot;, HID service: %5. It is not connected.</translation>
    </message>
    <message>
        <source>リモコンを近づけて、もう一度 SYNC ボタンを押してください。
リモコンに接続できませんでした。</source>
        <translation>Bring the remote closer and press the SYNC button again.
Could not connect to the remote.</translation>
    </message>
    <message>
        <source>もう一度試すか、次のコマンドで信頼済みにしてください:
  bluetoothctl trust %1
リモコンを信頼済みにできませんでした。</source>
        <translation>Try again, or mark it as trusted with this command:
  bluetoothctl trust %1
The remote could not be marked as trusted.</translation>
    </message>
    <message>
        <source>もう一度 SYNC ボタンを押して、やり直してください。
リモコンは接続されましたが、%1 秒たっても、このリモコン (%2) の入力装置 (hidraw) は現れませんでした。一覧にあるのはほかの装置のものです (HID の一意 ID: %3)。</source>
        <translation>Press the SYNC button again and start over.
The remote is connected, but after %1 seconds no input device (hidraw) of this remote (%2) has appeared. Those listed belong to other devices (HID unique ids: %3).</translation>
    </message>
    <message>
        <source>カーネルの HID 対応 (hid-wiimote) と、このプログラムの udev 規則が入っているかを確かめてください:
  sudo modprobe hid-wiimote
リモコンは接続されましたが、%1 秒たっても入力装置 (hidraw) として現れませんでした。</source>
        <translation>Check the kernel&apos;s HID support (hid-wiimote) and that this program&apos;s udev rules are installed:
  sudo modprobe hid-wiimote
The remote is connected, but after %1 seconds it has not appeared as an input device (hidraw).</translation>
    </message>
    <message>
        <source>電池を確かめ、もう一度 SYNC ボタンを押してからやり直してください。
%1 秒たってもリモコンが見つかりませんでした。</source>
        <translation>Check the batteries, press the SYNC button again and try again.
No remote was found in %1 seconds.</translation>
    </message>
    <message>
        <source>次のコマンドで削除してください:
  bluetoothctl remove %1
%2 の登録を Bluetooth から削除できませんでした。
%3</source>
        <translation>Remove it with this command:
  bluetoothctl remove %1
%2 could not be removed from Bluetooth.
%3</translation>
    </message>
</context>
<context>
    <name>RemotePicture</name>
    <message>
        <source>電源オフ</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>上下左右に移動</source>
        <translation>Pan up/down/left/right</translation>
    </message>
    <message>
        <source>地球の拡大</source>
        <translation>Zoom in on the globe</translation>
    </message>
    <message>
        <source>地球の立体化</source>
        <translation>3D view of the globe</translation>
    </message>
    <message>
        <source>地球の平面化</source>
        <translation>Flat view of the globe</translation>
    </message>
    <message>
        <source>全画面表示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>地球の縮小</source>
        <translation>Zoom out of the globe</translation>
    </message>
    <message>
        <source>┗前後傾：拡大縮小
&#x3000;左右傾：回転</source>
        <translation>┗Tilt fore/aft: zoom
    Tilt left/right: rotate</translation>
    </message>
    <message>
        <source>┗前後傾：拡大縮小
&#x3000;左右傾：移動</source>
        <translation>┗Tilt fore/aft: zoom
    Tilt left/right: pan</translation>
    </message>
    <message>
        <source>何もしない</source>
        <translation>Does nothing</translation>
    </message>
    <message>
        <source>ホーム位置に戻る</source>
        <translation>Back to the home view</translation>
    </message>
    <message>
        <source>地球ソフト</source>
        <translation>Globe program</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>権限がありません</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>この操作は許可されていません</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>見つかりません</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>装置がつながっていません</source>
        <translation>the device is not connected</translation>
    </message>
    <message>
        <source>ほかのプログラムが使用中です</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>装置との読み書きに失敗しました</source>
        <translation>reading from or writing to the device failed</translation>
    </message>
</context>
<context>
    <name>SystemServices</name>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>TMainForm1</name>
    <message>
        <source>設定を保存せずに終了しますか？</source>
        <translation>Quit without saving the settings?</translation>
    </message>
    <message>
        <source>ヘルプページが見つかりません</source>
        <translation>The help page cannot be found</translation>
    </message>
    <message>
        <source>モーションセンサー設定</source>
        <translation>Motion sensor setting</translation>
    </message>
    <message>
        <source>モーションセンサーOFF</source>
        <translation>Motion sensor OFF</translation>
    </message>
    <message>
        <source>モーションセンサーON</source>
        <translation>Motion sensor ON</translation>
    </message>
    <message>
        <source>2ボタン割り当て</source>
        <translation>Button 2 assignment</translation>
    </message>
    <message>
        <source>グリッドON/OFF</source>
        <translation>Grid ON/OFF</translation>
    </message>
    <message>
        <source>概観マップON/OFF</source>
        <translation>Overview map ON/OFF</translation>
    </message>
    <message>
        <source>GoogleEarthの起動(ランチャー)</source>
        <translation>Start Google Earth (launcher)</translation>
    </message>
    <message>
        <source>■ 作動 (タスクトレイへ) ■</source>
        <translation>■ Start (to the
notification area) ■</translation>
    </message>
    <message>
        <source>Wiiリモコンの作動</source>
        <translation>Start the Wii Remote</translation>
    </message>
    <message>
        <source>設定(&amp;S)...</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>インフォメーション(&amp;I)...</source>
        <translation>&amp;Information...</translation>
    </message>
    <message>
        <source>自動再接続(&amp;R)</source>
        <translation>&amp;Reconnect automatically</translation>
    </message>
    <message>
        <source>ログイン時に起動(&amp;L)</source>
        <translation>Start at &amp;login</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source> - 接続中</source>
        <translation> - connected</translation>
    </message>
    <message>
        <source> (電池 %1%)</source>
        <translation> (battery %1%)</translation>
    </message>
    <message>
        <source> - リモコン待ち</source>
        <translation> - waiting for the remote</translation>
    </message>
    <message>
        <source>Wiiリモコンが切断されました</source>
        <translation>The Wii Remote was disconnected</translation>
    </message>
    <message>
        <source>リモコンを登録(&amp;P)...</source>
        <translation>&amp;Pair a remote...</translation>
    </message>
    <message>
        <source>キーを送る地球ソフト</source>
        <translation>The globe program the remote types for</translation>
    </message>
    <message>
        <source>設定ファイルの地球ソフト「%1」はこの版にないため、Google Earthのキーを使います</source>
        <translation>The settings file names a globe program that this version does not know (%1), so the keys for Google Earth are used</translation>
    </message>
    <message>
        <source>リモコンを登録(&amp;P)…</source>
        <translation>&amp;Pair a remote…</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>メニュー</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>登録済みのリモコンなら、いずれかのボタンを押してください。このパソコンで SYNC ボタンを押して登録したリモコンは、それだけでつながります。まだ登録していなければ、登録してください。</source>
        <translation>If the remote is paired, press any of its buttons: a remote paired with this computer through its SYNC button connects by itself. If it is not paired yet, pair it.</translation>
    </message>
    <message>
        <source>通知領域で待つ(&amp;W)</source>
        <translation>&amp;Wait in the notification area</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>モーション設定</source>
        <comment>the list&apos;s placeholder: at most 100 pixels wide</comment>
        <translation>Motion sensor</translation>
    </message>
    <message>
        <source>2ボタン割り当て</source>
        <comment>the list&apos;s placeholder: at most 100 pixels wide</comment>
        <translation>Button 2 toggles</translation>
    </message>
</context>
<context>
    <name>TWiiForm1</name>
    <message>
        <source>Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。</source>
        <translation>The Wii Remote (Nintendo RVL-CNT-01) is not registered as a Bluetooth device.</translation>
    </message>
    <message>
        <source>スタート</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>ストップ</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Wiiリモコンから読み取れません: %1</source>
        <translation>Cannot read from the Wii Remote: %1</translation>
    </message>
    <message>
        <source>読み取りに失敗しました</source>
        <translation>reading failed</translation>
    </message>
    <message>
        <source>Wiiリモコンにつなげません: %1</source>
        <translation>Cannot link the Wii Remote: %1</translation>
    </message>
    <message>
        <source>一覧で選んだ行の装置を開けませんでした</source>
        <translation>The device on the selected line of the list could not be opened</translation>
    </message>
    <message>
        <source>%1 を開けません: %2。パッケージのudevルールを入れてから、ログインし直してください。</source>
        <translation>Cannot open %1: %2. Install the package&apos;s udev rules, then log in again.</translation>
    </message>
    <message>
        <source>%1 を開けません: %2。</source>
        <translation>Cannot open %1: %2.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>不明なエラー</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>起動中のコピー (%1 をロック中) が応答せず、終了もしません</source>
        <translation>The copy that is running (holding %1) neither answers nor ends</translation>
    </message>
    <message>
        <source>二重起動を防ぐロック %1 を取れません</source>
        <translation>Cannot take the lock %1 that keeps a second copy from starting</translation>
    </message>
</context>
</TS>
